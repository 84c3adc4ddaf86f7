/*
 * Keeps the signed-in WF-MAG operator and remembers the last login in an ini file under the user's
 * application-data folder. The constructor loads that login at once, and SignedIn records a
 * successful sign-in and saves it. CheckWFMagUser looks the login up in dbo.uzytkownik and, when
 * asked, compares the stored HASLO with WFMagPasswordHash for the id found.
 */
#include "core/erp/TWFMagUserClass.h"

#include "core/shell/Helpers.h"
#include "core/shell/IniFile.h"
#include "core/shell/Platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

TWFMagUserClass::TWFMagUserClass(const QSqlDatabase &connection, const QString &subPath)
    : m_connection(connection)
    , m_iniFileName(GetSpecialFolder(SpecialFolder::AppData) + subPath + QStringLiteral("_UserClass.ini"))
{
    LoadLogin();
}

bool TWFMagUserClass::ensureFile(const char *firstLine) const
{
    if (m_iniFileName.isEmpty())
        return false;
    // The file is created only when it is missing and its folder can be made. The result depends
    // only on whether the file exists afterwards.
    if (!QFile::exists(m_iniFileName) && QDir().mkpath(QFileInfo(m_iniFileName).absolutePath())) {
        QFile f(m_iniFileName);
        if (f.open(QIODevice::WriteOnly))
            f.write(firstLine);
    }
    return QFile::exists(m_iniFileName);
}

void TWFMagUserClass::LoadLogin()
{
    if (!ensureFile("[Login]\r\n"))
        return;
    IniFile ini(m_iniFileName);
    if (ini.load())
        m_login = ini.value(QStringLiteral("Login"), QStringLiteral("Login"));
}

void TWFMagUserClass::SaveLogin()
{
    if (!ensureFile("\r\n"))
        return;
    IniFile ini(m_iniFileName);
    if (ini.load() && ini.setValue(QStringLiteral("Login"), QStringLiteral("Login"), m_login))
        ini.save();
}

void TWFMagUserClass::SignedIn(int userId, const QString &login)
{
    m_userId = userId;
    m_login = login;
    SaveLogin();
}

QString TWFMagUserClass::WFMagPasswordHash(const QString &password, int userId)
{
    const QString text = QStringLiteral("ewa ni loda%1%2grotnika").arg(userId).arg(password);
    // The digest is upper-case hexadecimal and is compared with HASLO exactly, letter case
    // included.
    return QString::fromLatin1(QCryptographicHash::hash(Platform::EncodeAnsi(text), QCryptographicHash::Sha1).toHex().toUpper());
}

int TWFMagUserClass::CheckWFMagUser(const QSqlDatabase &connection, const QString &login, const QString &password, bool verify)
{
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select id_uzytkownika, HASLO from dbo.uzytkownik where IDENTYFIKATOR = :Login")))
        return 0;
    q.bindValue(QStringLiteral(":Login"), login);
    if (!q.exec() || !q.next())
        return 0;
    bool ok = false;
    const int id = q.value(0).toInt(&ok);
    if (!ok)
        return 0;
    // With verify false, any existing login yields its id without a password check. The id that
    // salts the hash is the one read from this row.
    if (verify && q.value(1).toString() != WFMagPasswordHash(password, id))
        return 0;
    return id;
}
