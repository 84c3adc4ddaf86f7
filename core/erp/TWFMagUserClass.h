#pragma once

#include <QSqlDatabase>
#include <QString>

// The operator signed in with a WF-MAG user and password.
class TWFMagUserClass
{
public:
    // subPath: below the user's application-data folder, e.g.
    // "Varnel/Ostrolink_ST5/OLNK5_client" (the file is subPath + "_UserClass.ini").
    TWFMagUserClass(const QSqlDatabase &connection, const QString &subPath);

    int UserId() const { return m_userId; }
    const QString &Login() const { return m_login; }
    bool Zalogowany() const { return m_userId > 0; }
    const QString &IniFileName() const { return m_iniFileName; }

    // After a successful sign-in (the dialog calls this): keeps the id and the
    // login and remembers the login for the next start.
    void SignedIn(int userId, const QString &login);

    void LoadLogin();
    void SaveLogin();

    // id_uzytkownika of the operator, or 0: unknown, wrong password, any error.
    static int CheckWFMagUser(const QSqlDatabase &connection, const QString &login, const QString &password, bool verify);

    // SHA-1 over "ewa ni loda<id>" + password + "grotnika" in the ANSI code
    // page, as 40 upper-case hexadecimal digits.
    static QString WFMagPasswordHash(const QString &password, int userId);

private:
    bool ensureFile(const char *firstLine) const;

    QSqlDatabase m_connection;
    QString m_iniFileName;
    int m_userId = 0;
    QString m_login;
};
