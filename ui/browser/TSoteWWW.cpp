#include "ui/browser/TSoteWWW.h"

#include "core/settings/TAppConfig.h"
#include "core/shell/Helpers.h"
#include "ui/browser/PageFunctions.h"
#include "ui/browser/TfIEBrowser.h"
#include "ui/common/TUI.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVariant>

TSoteWWW *SoteAdminPages = nullptr;

namespace {

const QString LoginMarker = QStringLiteral("/backend.php/login");
const QString LogoutMarker = QStringLiteral("/backend.php/logout");

// How often a wait looks at the page, and the longest a single look may take
// (a page being replaced may not answer a script at all).
const int PollIntervalMs = 50;
const int LookLimitMs = 2000;

// One look at the current document: whether the browser answered at all, and
// when it did, whether the document has a body and that body's HTML.
struct PageLook {
    bool answered = false;
    bool hasBody = false;
    QString html;
};

PageLook lookAtPage(TfIEBrowser *browser, const QDeadlineTimer &deadline)
{
    PageLook look;
    QVariant v;
    const qint64 remaining = deadline.remainingTime();
    const int limit = int(std::clamp<qint64>(remaining, 1, LookLimitMs));
    if (!browser->EvaluateScript(QStringLiteral("document.body ? 'B' + document.body.innerHTML : 'N';"), &v, limit))
        return look;
    const QString s = v.toString();
    look.answered = !s.isEmpty();
    look.hasBody = s.startsWith(QLatin1Char('B'));
    if (look.hasBody)
        look.html = s.mid(1);
    return look;
}

// Lets the event loop run for ms.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Clears a busy flag however the guarded call ends (the flag may belong to an
// object freed meanwhile; life tells).
class BusyGuard
{
public:
    BusyGuard(bool &flag, const std::shared_ptr<int> &life)
        : m_flag(flag)
        , m_life(life)
    {
        m_flag = true;
    }
    ~BusyGuard()
    {
        if (!m_life.expired())
            m_flag = false;
    }

private:
    bool &m_flag;
    std::weak_ptr<int> m_life;
};

bool isPlainDecimal(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
    return digits.match(text).hasMatch();
}

} // namespace

TSoteWWW::TSoteWWW() = default;
TSoteWWW::~TSoteWWW() = default;

void TSoteWWW::SetParams(const QString &protocol, const QString &address, const QString &hostUser, const QString &hostPassword,
                         const QString &panelLogin, const QString &panelPassword, const QString &pin)
{
    const bool changed = protocol != m_protocol || address != m_address || hostUser != m_hostUser
                         || hostPassword != m_hostPassword || panelLogin != m_panelLogin || panelPassword != m_panelPassword
                         || pin != m_panelPIN;
    m_protocol = protocol;
    m_address = address;
    m_hostUser = hostUser;
    m_hostPassword = hostPassword;
    m_panelLogin = panelLogin;
    m_panelPassword = panelPassword;
    m_panelPIN = pin;
    if (changed)
        m_signedIn = false;
}

void TSoteWWW::SetParams(const TSOTEConfig &s)
{
    SetParams(s.AdmHostProtocol, s.AdmHostAdddress, s.AdmHostUser, s.AdmHostPasswd, s.PnlLogin, s.PnlPasswd, s.PnlPIN);
}

QString TSoteWWW::GetPanelURL() const
{
    return m_protocol + m_address;
}

QString TSoteWWW::GetPanelURLWithCredentials() const
{
    return m_protocol + m_hostUser + QLatin1Char(':') + m_hostPassword + QLatin1Char('@') + m_address;
}

QString TSoteWWW::GetPageURL(const QString &pagePath) const
{
    return IncludeTrailingSlash(GetPanelURL()) + pagePath;
}

bool TSoteWWW::IsCurrentPage(const QString &url, TfIEBrowser *browser) const
{
    return browser && browser->LocationURL() == url;
}

TOBJIni *TSoteWWW::uiSettings() const
{
    if (m_uiSettings)
        return m_uiSettings;
    return TUI::Instance() ? TUI::Instance()->Ini() : nullptr;
}

bool TSoteWWW::SignInToPanel(const QString &url, const QString &login, const QString &password, const QString &pin,
                             TfIEBrowser *browser)
{
    Q_UNUSED(pin)
    if (!browser || m_busy)
        return false;
    BusyGuard guard(m_busy, m_life);
    return signIn(url, login, password, browser);
}

bool TSoteWWW::signIn(QString url, QString login, QString password, TfIEBrowser *browser)
{
    const std::weak_ptr<int> life = m_life;
    QPointer<TfIEBrowser> b(browser);
    auto gone = [&] { return life.expired() || !b; };

    b->SetSilent(false);
    if (url.isEmpty())
        url = GetPanelURLWithCredentials();
    if (login.isEmpty())
        login = m_panelLogin;
    if (password.isEmpty())
        password = m_panelPassword;

    // Open the panel and wait for its login form or its sign-out link.
    b->Navigate(url, m_hostUser, m_hostPassword);
    QDeadlineTimer deadline(m_waitTimeoutMs);
    bool panelShown = false;
    while (!gone()) {
        // A document still loading may not have its body yet.
        if (!b->Busy()) {
            if (!b->LastLoadSucceeded())
                break; // unreachable, refused or an error page: not the panel
            const PageLook look = lookAtPage(b, deadline);
            if (gone())
                return false;
            if (look.answered && !look.hasBody && !b->Busy())
                break;
            if (look.answered && (look.html.contains(LoginMarker) || look.html.contains(LogoutMarker))) {
                panelShown = true;
                break;
            }
        }
        if (deadline.hasExpired())
            break;
        pump(PollIntervalMs);
    }
    if (gone())
        return false;
    if (!panelShown) {
        // The panel did not answer: nothing to fill in, nothing to wait for.
        qCDebug(lcBrowser) << "sign-in: the panel did not show";
        const PageLook last = lookAtPage(b, QDeadlineTimer(LookLimitMs));
        if (!gone() && last.hasBody)
            m_signedIn = last.html.contains(LogoutMarker);
        return false;
    }

    // Fill the first form's "username" and "password" fields and submit it.
    const quint64 navigationsBeforeSubmit = b->Navigations();
    const QString fill = PageFunctions::Script()
                         + QStringLiteral(R"JS(
(function (login, password) {
    var form = GetDocumentForm(0);
    if (!form)
        return "noform";
    var user = FindFormElement("username", "INPUT", form);
    if (!user)
        return "nousername";
    user.value = "";
    user.value = login;
    var pass = FindFormElement("password", "INPUT", form);
    if (!pass)
        return "nopassword";
    pass.value = "";
    pass.value = password;
    HTMLFormElement.prototype.submit.call(form);
    return "submitted";
})(%1, %2);
)JS")
                               .arg(PageFunctions::ScriptString(login), PageFunctions::ScriptString(password));
    QVariant filled;
    b->EvaluateScript(fill, &filled, LookLimitMs);
    if (gone())
        return false;
    const bool submitted = filled.toString() == QLatin1String("submitted");
    qCDebug(lcBrowser).noquote() << "sign-in: form" << (filled.isValid() ? filled.toString() : QStringLiteral("no answer"));

    // Wait for the sign-out link.
    deadline = QDeadlineTimer(m_waitTimeoutMs);
    bool success = false;
    PageLook look;
    while (!gone()) {
        look = lookAtPage(b, deadline);
        if (gone())
            return false;
        if (look.answered && look.html.contains(LogoutMarker)) {
            success = true;
            break;
        }
        const bool idle = !b->Busy();
        // A document still loading may not have its body yet.
        if (look.answered && !look.hasBody && idle)
            break;
        // Nothing was sent: no answer is coming.
        if (!submitted && idle)
            break;
        // The panel answered the form and did not sign in (it shows its login
        // form again, or the answer did not load).
        const bool answeredForm = idle && b->Navigations() > navigationsBeforeSubmit;
        if (answeredForm && (!b->LastLoadSucceeded() || (look.answered && look.html.contains(LoginMarker))))
            break;
        if (deadline.hasExpired())
            break;
        pump(PollIntervalMs);
    }
    // The sign-out link shows before the panel's page has finished loading:
    // let it finish, so that what comes next starts from a quiet page.
    while (success && !gone() && b->Busy() && !deadline.hasExpired())
        pump(PollIntervalMs);
    if (gone())
        return false;
    if (look.answered && look.hasBody)
        m_signedIn = look.html.contains(LogoutMarker);
    qCDebug(lcBrowser) << "sign-in:" << (success ? "signed in" : "not signed in");
    return success;
}

bool TSoteWWW::showPage(TfIEBrowser *browser, bool force, const QString &pagePath)
{
    if (!browser || m_busy)
        return false;
    BusyGuard guard(m_busy, m_life);
    const std::weak_ptr<int> life = m_life;
    QPointer<TfIEBrowser> b(browser);
    b->SetSilent(false);
    if (!m_signedIn)
        signIn(QString(), QString(), QString(), b);
    if (life.expired() || !b)
        return false;
    b->SetSilent(true);
    const QString page = GetPageURL(pagePath);
    if (force || !IsCurrentPage(page, b))
        b->Navigate(page, m_hostUser, m_hostPassword);
    return true;
}

bool TSoteWWW::ShowCategoryPage(TfIEBrowser *browser, bool force, qint64 categoryId)
{
    return showPage(browser, force, QStringLiteral("category/edit/id/%1").arg(categoryId));
}

bool TSoteWWW::ShowUserPage(TfIEBrowser *browser, bool force, qint64 userId)
{
    return showPage(browser, force, QStringLiteral("user/edit/id/%1").arg(userId));
}

bool TSoteWWW::ShowOrderPage(TfIEBrowser *browser, bool force, qint64 orderId)
{
    return showPage(browser, force, QStringLiteral("order/edit/id/%1").arg(orderId));
}

bool TSoteWWW::ShowProductPage(const QString &productId, TfIEBrowser *browser, bool force)
{
    // The id goes into the address: only a plain decimal number is taken.
    if (!isPlainDecimal(productId))
        return false;
    return showPage(browser, force, QStringLiteral("product/edit/id/%1").arg(productId));
}

bool TSoteWWW::showModal(QWidget *owner, const QString &placementKey, const QString &pagePath)
{
    if (m_busy)
        return false;
    QPointer<TfIEBrowser> browser = TfIEBrowser::ForOwner(owner, placementKey, uiSettings());
    const std::weak_ptr<int> life = m_life;
    if (!showPage(browser, true, pagePath) || life.expired() || !browser)
        return false;
    browser->exec();
    return true;
}

bool TSoteWWW::ShowCategory(QWidget *owner, qint64 categoryId)
{
    return categoryId > 0
           && showModal(owner, QStringLiteral("ShowCategory"), QStringLiteral("category/edit/id/%1").arg(categoryId));
}

bool TSoteWWW::ShowProduct(QWidget *owner, qint64 productId)
{
    return productId > 0 && showModal(owner, QStringLiteral("ShowProduct"), QStringLiteral("product/edit/id/%1").arg(productId));
}

bool TSoteWWW::ShowCustomer(QWidget *owner, qint64 userId)
{
    return userId > 0 && showModal(owner, QStringLiteral("ShowCustomer"), QStringLiteral("user/edit/id/%1").arg(userId));
}

bool TSoteWWW::ShowOrder(QWidget *owner, qint64 orderId)
{
    return orderId > 0 && showModal(owner, QStringLiteral("ShowOrder"), QStringLiteral("order/edit/id/%1").arg(orderId));
}

bool TSoteWWW::TestPanel(QWidget *owner, const QString &url, const QString &login, const QString &password)
{
    if (m_busy)
        return false;
    TfIEBrowser *browser = TfIEBrowser::ForOwner(owner, QStringLiteral("AdminTest"), uiSettings());
    browser->show();
    browser->raise();
    return SignInToPanel(url, login, password, QStringLiteral("1"), browser);
}

void CreateSoteAdminPages(const TSOTEConfig &settings)
{
    FreeSoteAdminPages();
    SoteAdminPages = new TSoteWWW;
    SoteAdminPages->SetParams(settings);
}

void FreeSoteAdminPages()
{
    delete SoteAdminPages;
    SoteAdminPages = nullptr;
}
