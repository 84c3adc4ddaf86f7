#pragma once

#include "tools/shop-sandbox/HttpServer.h"
#include "tools/shop-sandbox/SandboxInstance.h"

#include <QString>

namespace shopsandbox {

struct SandboxState;

// The shop's admin panel as far as the integrator uses it: the sign-in form,
// the signed-in start page and the edit pages of categories, products,
// customer accounts and orders. Plain HTML, no scripts.
class AdminPanel
{
public:
    AdminPanel(const QString &connectionName, const SandboxConfig &config, SandboxState &state);

    static constexpr char CookieName[] = "shop_admin_session";

    // path: the part after "/backend.php" ("", "/", "/login", "/product/edit/id/5", ...).
    HttpResponse handle(const QString &path, const HttpRequest &request);

private:
    QString signedInUser(const HttpRequest &request) const;
    HttpResponse loginPage(const QString &message, int status = 200) const;
    HttpResponse page(const QString &title, const QString &body, int status = 200) const;
    HttpResponse editPage(const QString &kind, qint64 id);

    QString m_connectionName;
    const SandboxConfig &m_config;
    SandboxState &m_state;
};

} // namespace shopsandbox
