#pragma once

#include <QDialog>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>
#include <QVariant>

class QLineEdit;
class QPushButton;
class QWebEngineCertificateError;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;
class TIEBrowserPage;
class TOBJIni;

// Navigations, load outcomes and sign-in steps; addresses without user information.
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

// The embedded browser window ("Przeglądarka") in which the shop's admin pages
// are shown. Its whole client area is the browser; an address box with a "GO!"
// button lies along the top edge, hidden. The window remembers the placement
// key it was created or last switched with and keeps one placement per key in
// the UI settings file (section "fIEBrowser" + key). Closing it only hides it.
//
// Each window browses with a private profile kept in memory only: the panel's
// session cookie and the web server's credentials never reach the disk.
// Credentials written in an address (scheme://user:password@host/...) are
// taken out of it before it is loaded; the window answers the web server's
// authentication request with them, for that host only, so they never appear
// in the address shown, in the page's history or in the program's output.
class TfIEBrowser : public QDialog
{
    Q_OBJECT
public:
    TfIEBrowser(QWidget *owner, const QString &placementKey, TOBJIni *uiSettings);
    ~TfIEBrowser() override;

    // The browser window owned by owner: created on first use with the key,
    // afterwards switched to it with UsePlacementKey.
    static TfIEBrowser *ForOwner(QWidget *owner, const QString &placementKey, TOBJIni *uiSettings);

    // Remembers the key and restores the window's placement stored under it.
    void UsePlacementKey(const QString &key);
    const QString &PlacementKey() const { return m_placementKey; }
    QString PlacementSection() const;

    // ---- What the admin pages need of the control ----
    // Starts loading the address. Credentials in it answer the host's
    // authentication request; without any there, fallbackUser and
    // fallbackPassword do (when not both empty). An address that cannot be
    // loaded is ignored.
    void Navigate(const QString &address, const QString &fallbackUser = QString(), const QString &fallbackPassword = QString());
    // True from Navigate (or any navigation of the page) until its load ends.
    bool Busy() const;
    // Whether the last finished load succeeded (a network or certificate
    // error, a refused authentication or an HTTP error status make it fail).
    bool LastLoadSucceeded() const { return m_lastLoadOk; }
    // Counts the navigations of the main frame started so far (a form's
    // submission, a redirect and a link followed each count).
    quint64 Navigations() const { return m_navigations; }
    // The current location, never with user information.
    QString LocationURL() const;
    bool Silent() const;
    void SetSilent(bool silent);

    // Runs a script in the page's isolated world (page scripts cannot see or
    // change it) and waits for its value with the event loop running, at most
    // timeoutMs. False when no value came (no page, time-out, window closed
    // or destroyed meanwhile).
    bool EvaluateScript(const QString &script, QVariant *result, int timeoutMs);

    QWebEngineView *WebBrowser() const { return m_view; }
    TIEBrowserPage *Page() const { return m_page; }
    QLineEdit *AddressBox() const { return m_address; }
    QPushButton *GoButton() const { return m_go; }

    static const char *const FormName; // "fIEBrowser"

protected:
    void showEvent(QShowEvent *event) override;
    void done(int r) override;

private:
    void onAuthenticationRequired(const QUrl &requestUrl, class QAuthenticator *authenticator);
    void onCertificateError(const QWebEngineCertificateError &error);
    void goClicked();
    void placeByDefault(QSize size);

    QString m_placementKey;
    TOBJIni *m_uiSettings;
    QWebEngineProfile *m_profile = nullptr;
    TIEBrowserPage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
    QWidget *m_addressPanel = nullptr;
    QLineEdit *m_address = nullptr;
    QPushButton *m_go = nullptr;

    // The host whose authentication request is answered, and with what.
    QUrl m_credentialOrigin;
    QString m_hostUser;
    QString m_hostPassword;
    int m_authAnswers = 0; // answers given during the current navigation

    bool m_navigationPending = false; // Navigate called, its load not yet begun
    bool m_pendingAccepted = false;   // ... but the page has accepted its navigation
    bool m_lastLoadOk = true;
    quint64 m_navigations = 0;
};
