#pragma once

#include <QSqlDatabase>
#include <QString>

class IOperatorMessages;

// Which WF-MAG SQL Server and database this workstation uses: the connection
// file "<prefix>_MSSQLCon.ini" beside the program, section "Connection".
// "HostName" and "DBName" are written by SaveToIni; "ShopId", the login
// settings ("SqlLogin", "SqlPassword", "OdbcDriver") and "QueryTimeout"
// (seconds a statement may wait for the server, 60 by default) are only ever
// edited by hand.
class TWFMagSQLConnClass
{
public:
    TWFMagSQLConnClass(const QString &folder, const QString &prefix);

    // Read and write the connection file; false with the reason in error.
    // When tell is given, the reason is also shown to the operator ("Uwaga").
    bool LoadFromIni(QString *error = nullptr, IOperatorMessages *tell = nullptr);
    bool SaveToIni(QString *error = nullptr, IOperatorMessages *tell = nullptr);
    bool HasParams() const { return !m_hostName.isEmpty() && !m_dbName.isEmpty(); }
    void SetParams(const QString &hostName, const QString &dbName);

    // (Re)opens connection (a QODBC connection) with the stored server and
    // database and the SQL login. status: "OK", "Exception" or "NoParams";
    // true for "OK", otherwise the reason in error (and, when tell is given,
    // shown to the operator as for LoadFromIni).
    bool TestConnection(QSqlDatabase &connection, QString &status, QString *error = nullptr,
                        IOperatorMessages *tell = nullptr) const;

    // Points connection at server/database with the SQL login (nothing opened).
    void ConfigureConnection(QSqlDatabase &connection, const QString &hostName, const QString &dbName) const;

    const QString &HostName() const { return m_hostName; }
    const QString &DBName() const { return m_dbName; }
    const QString &ShopId() const { return m_shopId; }
    const QString &IniFileName() const { return m_iniFileName; }

    // The SQL Server login every connection uses: WF-MAG's own login
    // "waproking" unless the connection file names another.
    const QString &SqlLogin() const { return m_sqlLogin; }

    // Seconds a statement (and a login) may wait for the server before it
    // fails with a time-out.
    int QueryTimeout() const { return m_queryTimeout; }
    static constexpr int kDefaultQueryTimeout = 60;

    // An ODBC connection string for a SQL Server: host, "host\instance",
    // "host,port" or "host:port"; values are quoted so that none can add keys.
    // timeoutSeconds > 0: statements and logins that wait longer for the
    // server fail (FreeTDS's "Timeout" and "ConnectTimeout").
    static QString BuildConnectionString(const QString &driver, const QString &hostName, const QString &dbName,
                                         const QString &user, const QString &password, int timeoutSeconds = 0);
    static QString DefaultOdbcDriver();

    // True when an error text carries, as one of its messages, exactly
    // "Login failed for user '<login>'." (letter case ignored), whatever the
    // ODBC driver wrapped around it.
    static bool IsRejectedLogin(const QString &errorText, const QString &login);

    static const char *const kRejectedLoginMessage;
    // True while the SQL login is the built-in one (login and password as
    // shipped): a refusal then means the server has no WF-MAG; a refusal of a
    // login set in the connection file means just that.
    bool UsesBuiltInLogin() const;

private:
    bool prepareFile(bool forLoad, QString &message) const;

    QString m_hostName;
    QString m_dbName;
    QString m_shopId = QStringLiteral("STANDARD");
    QString m_iniFileName;
    QString m_sqlLogin = QStringLiteral("waproking");
    QString m_sqlPassword;
    QString m_odbcDriver;
    int m_queryTimeout = kDefaultQueryTimeout;
};
