#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;
class TWFMagUserClass;

// "WF-Mag: Logowanie ": the operator signs in with a WF-MAG user and password,
// checked against WF-MAG's user table.
class TfWFMAGLogin : public QDialog
{
    Q_OBJECT
public:
    TfWFMAGLogin(QWidget *owner, const QString &login, const QSqlDatabase &connection);

    // The signed-in operator's id_uzytkownika after OK (0 before).
    int UserId() const { return m_userId; }
    QString Login() const;

    QLineEdit *cxTxtUser() const { return m_user; }
    QLineEdit *cxTxtPassword() const { return m_password; }
    QPushButton *cxBtnOK() const { return m_ok; }
    QPushButton *cxBtnCancel() const { return m_cancel; }

    // The sign-in of the start-up: shows the dialog with the remembered login;
    // on OK the operator object takes the id and remembers the login. false
    // when the operator cancelled.
    static bool ShowLogin(QWidget *owner, TWFMagUserClass *user, const QSqlDatabase &connection);

    // The dialog's picture: a key.
    static QPixmap KeyPicture(int size);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void okClicked();

    QSqlDatabase m_connection;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    int m_userId = 0;
    bool m_checking = false;
};
