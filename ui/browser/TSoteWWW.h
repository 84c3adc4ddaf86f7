#pragma once

#include <QString>

#include <memory>

class QWidget;
class TfIEBrowser;
class TOBJIni;
class TSOTEConfig;

// The shop's admin pages: signs in to the admin panel on the operator's behalf
// (the panel's login form filled with the stored panel account and submitted)
// and opens the edit page of a category, product, customer account or order in
// the embedded browser window.
//
// Waiting for the panel is bounded by time (WaitTimeoutMs, 30 s by default):
// each wait ends at its condition, at a page without a body, at a load that
// failed, or at the time-out, and lets the event loop run meanwhile, so the
// windows stay responsive and timers tick. While one sign-in or page opening is
// in progress, a second call (from a timer or a click handled inside the wait)
// returns false at once without doing anything.
class TSoteWWW
{
public:
    TSoteWWW();
    ~TSoteWWW();
    TSoteWWW(const TSoteWWW &) = delete;
    TSoteWWW &operator=(const TSoteWWW &) = delete;

    static constexpr int DefaultWaitTimeoutMs = 30000;

    // Stores the values; SignedIn becomes false when any of them changes.
    void SetParams(const QString &protocol, const QString &address, const QString &hostUser, const QString &hostPassword,
                   const QString &panelLogin, const QString &panelPassword, const QString &pin);
    // SetParams with the shop settings (admin host, web server account, panel account).
    void SetParams(const TSOTEConfig &settings);

    const QString &Address() const { return m_address; }
    const QString &Protocol() const { return m_protocol; }
    const QString &HostUser() const { return m_hostUser; }
    const QString &HostPassword() const { return m_hostPassword; }
    const QString &PanelPIN() const { return m_panelPIN; }
    const QString &PanelLogin() const { return m_panelLogin; }
    const QString &PanelPassword() const { return m_panelPassword; }
    // The panel showed its sign-out link after the last sign-in.
    bool SignedIn() const { return m_signedIn; }

    // Protocol + Address.
    QString GetPanelURL() const;
    // Protocol + HostUser + ":" + HostPassword + "@" + Address, also when both are empty.
    QString GetPanelURLWithCredentials() const;
    // GetPanelURL, "/" when it does not end with one, and the page path.
    QString GetPageURL(const QString &pagePath) const;

    // The browser's current location equals url exactly.
    bool IsCurrentPage(const QString &url, TfIEBrowser *browser) const;

    // Opens url (empty: GetPanelURLWithCredentials), waits for the panel, fills
    // its login form with login and password (empty: the stored account) and
    // submits it, then waits for the sign-out link. True when it appeared; also
    // sets SignedIn from the final page. Nothing is reported to the operator.
    // The PIN is carried but not used: the panel's login form has no PIN field.
    bool SignInToPanel(const QString &url, const QString &login, const QString &password, const QString &pin,
                       TfIEBrowser *browser);

    // Sign in when not signed in, then load the object's edit page (panel
    // address without credentials) unless force is false and the browser is
    // already there. False when nothing could be done (no browser, another
    // sign-in in progress, an id that is not a plain decimal number).
    bool ShowCategoryPage(TfIEBrowser *browser, bool force, qint64 categoryId);
    bool ShowUserPage(TfIEBrowser *browser, bool force, qint64 userId);
    bool ShowOrderPage(TfIEBrowser *browser, bool force, qint64 orderId);
    bool ShowProductPage(const QString &productId, TfIEBrowser *browser, bool force);

    // The client's commands: the browser window owned by owner (created on
    // first use) under the command's placement key ("ShowCategory",
    // "ShowProduct", "ShowCustomer", "ShowOrder"), the object's page loaded
    // with force on, the window shown modally. Return when it is closed; false
    // when nothing was shown (id not above 0, another sign-in in progress).
    bool ShowCategory(QWidget *owner, qint64 categoryId);
    bool ShowProduct(QWidget *owner, qint64 productId);
    bool ShowCustomer(QWidget *owner, qint64 userId);
    bool ShowOrder(QWidget *owner, qint64 orderId);

    // The configurator's panel test: the browser window owned by owner under
    // "AdminTest", shown without waiting, then SignInToPanel with url (the
    // admin address with the web server credentials), login, password and the
    // PIN "1". Returns the sign-in's result.
    bool TestPanel(QWidget *owner, const QString &url, const QString &login, const QString &password);

    // The longest wait for the panel, in milliseconds (a setting; 30 s by default).
    int WaitTimeoutMs() const { return m_waitTimeoutMs; }
    void SetWaitTimeoutMs(int ms) { m_waitTimeoutMs = ms > 0 ? ms : DefaultWaitTimeoutMs; }

    // The UI settings file that keeps the browser window's placements (default:
    // the program's, from TUI).
    void SetUISettings(TOBJIni *ini) { m_uiSettings = ini; }

    bool IsBusy() const { return m_busy; }

private:
    bool signIn(QString url, QString login, QString password, TfIEBrowser *browser);
    bool showPage(TfIEBrowser *browser, bool force, const QString &pagePath);
    bool showModal(QWidget *owner, const QString &placementKey, const QString &pagePath);
    TOBJIni *uiSettings() const;

    QString m_address;
    QString m_protocol;
    QString m_hostUser;
    QString m_hostPassword;
    QString m_panelPIN;
    QString m_panelLogin;
    QString m_panelPassword;
    bool m_signedIn = false;

    int m_waitTimeoutMs = DefaultWaitTimeoutMs;
    TOBJIni *m_uiSettings = nullptr;
    bool m_busy = false;
    // Lets a wait notice that this object was freed while it ran.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

// The client's process-wide admin pages opener (null until created at start-up).
extern TSoteWWW *SoteAdminPages;
// Creates it with the stored shop settings (replacing one that exists).
void CreateSoteAdminPages(const TSOTEConfig &settings);
void FreeSoteAdminPages();
