/*
 * Declares the QObject that lives on the sandbox thread and owns the database connection name, the
 * HTTP server and the web API and admin panel handlers; its start, stop and SQL entry points are
 * slots, so they can be invoked on that thread.
 */
#pragma once

#include "tools/shop-sandbox/SandboxInstance.h"

#include <QObject>

#include <memory>

namespace shopsandbox {

class AdminPanel;
class HttpServer;
class WebApiService;
struct HttpRequest;
struct HttpResponse;

// Lives on the sandbox thread: owns the database connection and the HTTP server.
class SandboxWorker : public QObject
{
    Q_OBJECT
public:
    SandboxWorker(const SandboxConfig &config, std::shared_ptr<SandboxState> state);
    ~SandboxWorker() override;

public slots:
    // Reports through its pointer arguments: a failure text in error and the port actually
    // listened on in port.
    bool startUp(QString *error, quint16 *port);
    void shutDown();
    bool runSql(const QString &script, QString *error);

private:
    HttpResponse dispatch(const HttpRequest &request);
    HttpResponse control(const QString &command, const HttpRequest &request);

    SandboxConfig m_config;
    std::shared_ptr<SandboxState> m_state;
    QString m_connectionName;
    HttpServer *m_server = nullptr;
    std::unique_ptr<WebApiService> m_webApi;
    std::unique_ptr<AdminPanel> m_panel;
};

} // namespace shopsandbox
