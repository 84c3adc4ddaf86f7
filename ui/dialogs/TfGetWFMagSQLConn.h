#pragma once

#include <QDialog>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSqlDatabase>

#include <functional>

class QComboBox;
class QPushButton;
class TWFMagSQLConnClass;

// "Ustawienia MSSQL": the operator picks the SQL Server and the WF-MAG database
// when the stored ones are missing or do not work. The server list comes from
// the SQL Server Browser, the database list from the server's WAPRODBREG; the
// dialog tests servers on a connection of its own with the program's SQL login.
class TfGetWFMagSQLConn : public QDialog
{
    Q_OBJECT
public:
    // login: the connection data whose SQL login and driver the tests use.
    TfGetWFMagSQLConn(QWidget *owner, const QString &dbName, const QString &serverName, const TWFMagSQLConnClass *login);
    ~TfGetWFMagSQLConn() override;

    QString ServerName() const;
    QString DatabaseName() const;

    QComboBox *cxCmbBxServer() const { return m_server; }
    QComboBox *cxCmbBxDatabase() const { return m_database; }
    QPushButton *cxBtnOK() const { return m_ok; }
    QPushButton *cxBtnCancel() const { return m_cancel; }

    // Where the server list is looked for (default: the local network and this machine).
    void SetBrowserTargets(const QList<QPair<QHostAddress, quint16>> &targets) { m_targets = targets; }

    // Connects the test connection to the server in the server box (no
    // database); true at once when it already is. Errors shown when asked.
    bool TestServer(bool showErrors);
    // Rebuilds the database list from the server; empties the database box
    // when the list does not hold its text exactly.
    void FillDatabaseList(bool showErrors);
    void FillServerList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void okClicked();

    const TWFMagSQLConnClass *m_login;
    QComboBox *m_server = nullptr;
    QComboBox *m_database = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QSqlDatabase m_testConn;
    QString m_testConnName;
    QString m_testedServer;
    QList<QPair<QHostAddress, quint16>> m_targets;
    bool m_serverListFilled = false;
    bool m_busy = false;
    bool m_fillPending = false;
};
