/*
 * Manages the SQL Server connection settings of a workstation. LoadFromIni fills the members from
 * the connection file, and SaveToIni writes back only HostName and DBName. TestConnection turns
 * the members into a QODBC connection through ConfigureConnection and BuildConnectionString, then
 * opens it. All three public calls end in report, which sets the caller's error text and, on
 * failure, shows it to the operator. prepareFile runs first in both file calls and creates the
 * folder and a private file when they are missing.
 */
#include "core/erp/TWFMagSQLConnClass.h"

#include "core/shell/IniFile.h"
#include "core/shell/IOperatorMessages.h"
#include "core/shell/Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

namespace {

// WF-MAG's own SQL login; its password is what WF-MAG's installation sets up.
const char *const kDefaultSqlPassword = "Qh9OneS2dG2aSv6sJo7F";
const QString kSection = QStringLiteral("Connection");

// Empty values are braced too, so an empty value becomes "{}". For example, "a;b}" becomes
// "{a;b}}}".
QString quoteValue(const QString &value)
{
    // ODBC: a value with special characters goes in braces, "}" doubled.
    if (!value.contains(QRegularExpression(QStringLiteral("[;{}=\\s]"))) && !value.isEmpty())
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
}

// The outcome of a call: the reason to the caller, and to the operator when asked.
void report(const QString &message, QString *error, IOperatorMessages *tell, bool failed)
{
    if (error)
        *error = message;
    // Nothing is shown on success or when there is no message. error is still overwritten, with an
    // empty text on success.
    if (failed && !message.isEmpty() && tell)
        tell->ShowMessage(message, MessageBoxStyle::ErrorOk, QStringLiteral("Uwaga"));
}

} // namespace

const char *const TWFMagSQLConnClass::kRejectedLoginMessage =
    "Na wybranym serwerze MSSQL nie zainstalowano struktur programu WF-Mag.";

TWFMagSQLConnClass::TWFMagSQLConnClass(const QString &folder, const QString &prefix)
    : m_iniFileName(folder + prefix + QStringLiteral("_MSSQLCon.ini"))
    , m_sqlPassword(QString::fromLatin1(kDefaultSqlPassword))
    , m_odbcDriver(DefaultOdbcDriver())
{
}

QString TWFMagSQLConnClass::DefaultOdbcDriver()
{
#ifdef Q_OS_WIN
    return QStringLiteral("SQL Server");
#else
    return QStringLiteral("FreeTDS");
#endif
}

void TWFMagSQLConnClass::SetParams(const QString &hostName, const QString &dbName)
{
    m_hostName = hostName;
    m_dbName = dbName;
}

bool TWFMagSQLConnClass::prepareFile(bool forLoad, QString &message) const
{
    if (m_iniFileName.isEmpty()) {
        message = QStringLiteral("Nie podano nazwy pliku ini z konfiguracją dostępu do serwera SQL dla programu WF-Mag.");
        return false;
    }
    // The file is created only when it is missing. Loading writes a [Connection] header, while
    // saving writes just a blank line.
    if (!QFile::exists(m_iniFileName)) {
        const QString folder = QFileInfo(m_iniFileName).absolutePath();
        if (!QDir().mkpath(folder)) {
            message = QStringLiteral("Nie można utworzyć folderu %1.").arg(QDir::toNativeSeparators(folder));
            return false;
        }
        // Readable by its owner only: it may hold the SQL login's password.
        // Writes keep the mode of the file (an existing one keeps its own).
        QFile f(m_iniFileName);
        if (Platform::OpenPrivateFile(f, QIODevice::WriteOnly | QIODevice::NewOnly))
            f.write(forLoad ? "[Connection]\r\n" : "\r\n");
    }
    // This is checked again because creating the file is not itself checked. A file that is still
    // missing is reported by its name.
    if (!QFile::exists(m_iniFileName)) {
        message = QStringLiteral("Brak pliku %1.").arg(QDir::toNativeSeparators(m_iniFileName));
        return false;
    }
    return true;
}

bool TWFMagSQLConnClass::LoadFromIni(QString *error, IOperatorMessages *tell)
{
    QString message;
    bool ok = prepareFile(true, message);
    if (ok) {
        IniFile ini(m_iniFileName);
        QString iniError;
        if (!ini.load(&iniError)) {
            message = QStringLiteral("Wystąpił błąd:\r\n") + iniError;
            ok = false;
        } else {
            m_hostName = ini.value(kSection, QStringLiteral("HostName"));
            m_dbName = ini.value(kSection, QStringLiteral("DBName"));
            // Missing keys fall back to the defaults, so a file with only a header still loads
            // with shop STANDARD and the built-in login.
            m_shopId = ini.value(kSection, QStringLiteral("ShopId"), QStringLiteral("STANDARD"));
            m_sqlLogin = ini.value(kSection, QStringLiteral("SqlLogin"), QStringLiteral("waproking"));
            m_sqlPassword = ini.value(kSection, QStringLiteral("SqlPassword"), QString::fromLatin1(kDefaultSqlPassword));
            m_odbcDriver = ini.value(kSection, QStringLiteral("OdbcDriver"), DefaultOdbcDriver());
            bool numeric = false;
            // A QueryTimeout that is missing, not a number, zero or negative falls back to
            // kDefaultQueryTimeout. For example, " 30 " gives 30 and "-5" gives 60.
            const int timeout = ini.value(kSection, QStringLiteral("QueryTimeout")).trimmed().toInt(&numeric);
            m_queryTimeout = numeric && timeout > 0 ? timeout : kDefaultQueryTimeout;
        }
    }
    report(message, error, tell, !ok);
    return ok;
}

bool TWFMagSQLConnClass::SaveToIni(QString *error, IOperatorMessages *tell)
{
    QString message;
    bool ok = prepareFile(false, message);
    if (ok) {
        IniFile ini(m_iniFileName);
        QString iniError;
        // The chain stops at the first failing step. When that step left no text, as a refused
        // setValue does, the message blames the server or database name.
        if (!ini.load(&iniError) || !ini.setValue(kSection, QStringLiteral("HostName"), m_hostName)
            || !ini.setValue(kSection, QStringLiteral("DBName"), m_dbName) || !ini.save(&iniError)) {
            if (iniError.isEmpty())
                iniError = QStringLiteral("Nieprawidłowa nazwa serwera lub bazy danych.");
            message = QStringLiteral("Wystąpił błąd:\r\n") + iniError;
            ok = false;
        }
    }
    report(message, error, tell, !ok);
    return ok;
}

QString TWFMagSQLConnClass::BuildConnectionString(const QString &driver, const QString &hostName, const QString &dbName,
                                                  const QString &user, const QString &password, int timeoutSeconds)
{
    QString host = hostName.trimmed();
    QString port;
    // A "tcp:" prefix is dropped before the port is split off. For example, "tcp:db1,1433" gives
    // host db1 and port 1433.
    if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        host = host.mid(4);
    // The greedy first group keeps everything up to the last comma or colon that is followed by 1
    // to 5 digits. So "host\INST" keeps no port, while "host:14330" is split.
    static const QRegularExpression withPort(QStringLiteral("^(.+)[,:]([0-9]{1,5})$"));
    const QRegularExpressionMatch m = withPort.match(host);
    const bool freeTds = driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive);
    if (m.hasMatch()) {
        host = m.captured(1);
        port = m.captured(2);
    }
    // Closing braces are removed from the driver name because it is always written inside braces.
    QString s = QStringLiteral("DRIVER={%1};").arg(QString(driver).remove(QLatin1Char('}')));
    // FreeTDS takes the port as a key of its own. The other driver takes it after a comma inside
    // SERVER.
    if (freeTds) {
        s += QStringLiteral("SERVER=%1;").arg(quoteValue(host));
        if (!port.isEmpty())
            s += QStringLiteral("PORT=%1;").arg(port);
        s += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8;");
        // A server that stops answering must not hold the program: the
        // statement fails after this many seconds (FreeTDS then cancels it).
        if (timeoutSeconds > 0)
            s += QStringLiteral("Timeout=%1;ConnectTimeout=%1;").arg(timeoutSeconds);
    } else {
        s += QStringLiteral("SERVER=%1;").arg(quoteValue(port.isEmpty() ? host : host + QLatin1Char(',') + port));
    }
    // DATABASE is left out when it is empty, so the server uses the login's default database.
    if (!dbName.isEmpty())
        s += QStringLiteral("DATABASE=%1;").arg(quoteValue(dbName));
    s += QStringLiteral("UID=%1;PWD=%2;").arg(quoteValue(user), quoteValue(password));
    return s;
}

void TWFMagSQLConnClass::ConfigureConnection(QSqlDatabase &connection, const QString &hostName, const QString &dbName) const
{
    // The login goes in the connection string only: QODBC would append user
    // and password a second time.
    connection.setDatabaseName(BuildConnectionString(m_odbcDriver, hostName, dbName, m_sqlLogin, m_sqlPassword, m_queryTimeout));
    connection.setUserName(QString());
    connection.setPassword(QString());
}

bool TWFMagSQLConnClass::UsesBuiltInLogin() const
{
    // The login is compared case-insensitively and the password exactly.
    return m_sqlLogin.compare(QLatin1String("waproking"), Qt::CaseInsensitive) == 0
           && m_sqlPassword == QLatin1String(kDefaultSqlPassword);
}

bool TWFMagSQLConnClass::IsRejectedLogin(const QString &errorText, const QString &login)
{
    // Both sides are compared in upper case, so login "WAPROKING" matches a server text naming
    // 'waproking'.
    const QString wanted = QStringLiteral("Login failed for user '%1'.").arg(login).toUpper();
    if (errorText.trimmed().toUpper() == wanted)
        return true;
    // "[Driver][SQL Server]message" records, possibly several, in an order
    // the driver chooses, plus a note of the driver's own that it could not
    // connect and Qt's "QODBC: ..." tail. The login was rejected when the
    // server said exactly that and nothing else (an unknown database, for one,
    // comes with a login failure of its own).
    static const QRegularExpression record(QStringLiteral("(?:\\[[^\\]]*\\])+([^\\[]*)"));
    // Each match is one or more bracketed tags followed by the text up to the next "[", and that
    // text is taken as one message.
    QStringList messages;
    auto it = record.globalMatch(errorText);
    while (it.hasNext()) {
        QString msg = it.next().captured(1);
        // Qt adds its own " QODBC..." text after the last message. Cutting it off keeps the
        // comparison to the server's words.
        const int qtTail = msg.indexOf(QLatin1String(" QODBC"));
        if (qtTail >= 0)
            msg.truncate(qtTail);
        msg = msg.trimmed();
        // Empty texts and the driver's "Unable to connect" note are skipped, so they do not count
        // as separate messages.
        if (!msg.isEmpty() && !msg.startsWith(QLatin1String("Unable to connect"), Qt::CaseInsensitive))
            messages << msg;
    }
    // For example, a login failure that comes with a "Cannot open database" message gives two
    // messages, so it is not a rejected login.
    return messages.size() == 1 && messages.first().toUpper() == wanted;
}

bool TWFMagSQLConnClass::TestConnection(QSqlDatabase &connection, QString &status, QString *error, IOperatorMessages *tell) const
{
    status = QStringLiteral("OK");
    QString message;
    if (!HasParams()) {
        status = QStringLiteral("NoParams");
        message = QStringLiteral("Nie określono parametrów połączenia.");
    } else {
        // Closing first lets a changed host or database take effect on a connection that is
        // already open.
        connection.close();
        ConfigureConnection(connection, m_hostName, m_dbName);
        if (!connection.open()) {
            status = QStringLiteral("Exception");
            const QSqlError err = connection.lastError();
            // Both the database text and the full error text are checked. Either one alone may
            // carry the login failure.
            if (IsRejectedLogin(err.databaseText(), m_sqlLogin) || IsRejectedLogin(err.text(), m_sqlLogin))
                message = UsesBuiltInLogin()
                              ? QString::fromUtf8(kRejectedLoginMessage)
                              : QStringLiteral("Serwer MSSQL odrzucił logowanie użytkownika SQL \"%1\" (SqlLogin i "
                                               "SqlPassword w pliku %2). Sprawdź nazwę "
                                               "użytkownika i hasło.")
                                    .arg(m_sqlLogin, QFileInfo(m_iniFileName).fileName());
            else
                message = QStringLiteral("Wystąpił błąd:\r\n") + err.text();
        }
    }
    // The status alone decides the result: NoParams and Exception both fail with their message.
    const bool ok = status == QLatin1String("OK");
    report(message, error, tell, !ok);
    return ok;
}
