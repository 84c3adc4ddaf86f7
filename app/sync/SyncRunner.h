#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TDM;
class TSession;

// The headless start-up of the synchronisation: everything the client does
// before its main window, without dialogs and without upgrading anything.
class SyncRunner
{
public:
    struct Options {
        QString configDir; // holds OLNK5_MSSQLCon.ini and OLNK5_log.ini
        QString login;     // WF-MAG operator
        QString password;
        int firmId = 0; // needed when the operator may use several firms
    };

    explicit SyncRunner(const Options &options);
    ~SyncRunner();

    // Connects, signs in, checks both structure versions, loads the settings
    // and signs in to the shop. false with error (Polish) when a stage fails.
    bool Start(QString *error);

    // One pass of a kind: "prices", "stock", "data" or "orders"; its summary
    // text in summary. false when the run failed.
    bool RunOnce(const QString &kind, QString *summary);

    TDM *DM() const { return m_dm.get(); }

    // The last runs (newest first) and the open problems of the run journal,
    // as text for the terminal. false with error when the journal cannot be read.
    bool HistoryText(int runs, QString *text, QString *error);
    // Tries every open problem again; its report in text. false when
    // something still fails (or the journal cannot be read).
    bool RetryProblems(QString *text);

    static QStringList Kinds()
    {
        return {QStringLiteral("prices"), QStringLiteral("stock"), QStringLiteral("data"), QStringLiteral("orders")};
    }

private:
    Options m_options;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TSession> m_session;
};
