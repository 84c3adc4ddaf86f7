#include "ui/browser/TfIEBrowser.h"

#include "core/shop/webapi/SoapTransport.h"
#include "ui/browser/TIEBrowserPage.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"

#include <QAction>
#include <QAuthenticator>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

Q_LOGGING_CATEGORY(lcBrowser, "olnk5.browser", QtWarningMsg)

const char *const TfIEBrowser::FormName = "fIEBrowser";

namespace {

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

TfIEBrowser::TfIEBrowser(QWidget *owner, const QString &placementKey, TOBJIni *uiSettings)
    : QDialog(owner)
    , m_uiSettings(uiSettings)
{
    setObjectName(QLatin1String(FormName));
    setWindowTitle(QStringLiteral("Przeglądarka"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    m_addressPanel = new QWidget(this);
    m_addressPanel->setObjectName(QStringLiteral("pnlAddress"));
    auto *top = new QHBoxLayout(m_addressPanel);
    top->setContentsMargins(0, 0, 0, 0);
    m_address = new QLineEdit(m_addressPanel);
    m_address->setObjectName(QStringLiteral("edtAddress"));
    m_address->setEnabled(false);
    m_go = new QPushButton(QStringLiteral("GO!"), m_addressPanel);
    m_go->setObjectName(QStringLiteral("btnGo"));
    m_go->setAutoDefault(false);
    top->addWidget(m_address, 1);
    top->addWidget(m_go);
    m_addressPanel->hide();

    // No storage name: the profile lives in memory only.
    m_profile = new QWebEngineProfile(this);
    m_page = new TIEBrowserPage(m_profile, this, this);
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("WebBrowser"));
    m_view->setPage(m_page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_addressPanel);
    layout->addWidget(m_view, 1);
    resize(555, 317);
    setMinimumSize(320, 200);

    // Esc closes the window also while the page has the keyboard.
    auto *close = new QAction(this);
    close->setObjectName(QStringLiteral("actClose"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QDialog::reject);
    addAction(close);

    connect(m_go, &QPushButton::clicked, this, &TfIEBrowser::goClicked);
    connect(m_address, &QLineEdit::returnPressed, this, &TfIEBrowser::goClicked);
    connect(m_page, &QWebEnginePage::urlChanged, this,
            [this](const QUrl &url) { m_address->setText(url.toString(QUrl::RemoveUserInfo)); });
    // Chromium reports one start and one end of loading for a series of
    // navigations that follow each other before the first has finished (a
    // form's answer, a redirect, a navigation replacing one in progress); the
    // navigations themselves are counted where the page accepts them. A
    // navigation asked for stays pending until loading starts, or, when it
    // replaced one in progress, until that series ends.
    connect(m_page, &TIEBrowserPage::mainFrameNavigation, this, [this] {
        if (m_navigationPending)
            m_pendingAccepted = true;
        m_authAnswers = 0;
        ++m_navigations;
    });
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_navigationPending = false; });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            return;
        m_lastLoadOk = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
        if (m_pendingAccepted)
            m_navigationPending = false;
        qCDebug(lcBrowser).noquote() << "loaded" << info.url().toString(QUrl::RemoveUserInfo) << info.status()
                                     << info.errorDomain() << info.errorCode();
    });
    connect(m_page, &QWebEnginePage::authenticationRequired, this, &TfIEBrowser::onAuthenticationRequired);
    connect(m_page, &QWebEnginePage::certificateError, this, &TfIEBrowser::onCertificateError);

    UsePlacementKey(placementKey);
}

TfIEBrowser::~TfIEBrowser()
{
    // The page must go before the profile it browses with.
    m_view->setPage(nullptr);
    delete m_page;
    m_page = nullptr;
}

TfIEBrowser *TfIEBrowser::ForOwner(QWidget *owner, const QString &placementKey, TOBJIni *uiSettings)
{
    TfIEBrowser *browser = owner ? owner->findChild<TfIEBrowser *>(QLatin1String(FormName), Qt::FindDirectChildrenOnly) : nullptr;
    if (!browser)
        return new TfIEBrowser(owner, placementKey, uiSettings);
    browser->UsePlacementKey(placementKey);
    return browser;
}

QString TfIEBrowser::PlacementSection() const
{
    return objectName() + m_placementKey;
}

void TfIEBrowser::UsePlacementKey(const QString &key)
{
    m_placementKey = key;
    // What is stored under the key comes back; what is not (a first use)
    // is a useful size centred on the owner, not the screen's corner.
    const QString section = PlacementSection();
    auto stored = [&](const char *name, int *out) {
        QVariant v;
        if (!m_uiSettings || !m_uiSettings->ReadValue(section, QLatin1String(name), v, TOBJIni::vtInteger, QVariant())
            || v.typeId() != QMetaType::Int)
            return false;
        *out = v.toInt();
        return true;
    };
    int left = 0, top = 0, width = 0, height = 0;
    const bool hasSize = stored("FWidth", &width) && stored("FHeight", &height) && width > 0 && height > 0;
    const bool hasPosition = stored("FLeft", &left) && stored("FTop", &top);
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    placeByDefault(hasSize ? QSize(width, height) : QSize());
    if (hasPosition)
        move(left, top);
    if (m_uiSettings)
        m_uiSettings->RestoreFormPlacement(this, section, TOBJIni::pfState);
}

void TfIEBrowser::placeByDefault(QSize size)
{
    // Most of the owner's window (the screen without one), never smaller
    // than the design size, centred on it and kept on the screen.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QRect around = owner && owner->isVisible() ? owner->frameGeometry() : available;
    if (!size.isValid()) {
        size = QSize(std::max(around.width() * 85 / 100, 900), std::max(around.height() * 85 / 100, 600));
        size = size.boundedTo(available.size() * 95 / 100).expandedTo(QSize(555, 317));
    }
    resize(size);
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(around.center());
    frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
    frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height())));
    move(frame.topLeft());
}

void TfIEBrowser::showEvent(QShowEvent *event)
{
    m_address->setEnabled(true);
    QDialog::showEvent(event);
}

void TfIEBrowser::done(int r)
{
    if (m_uiSettings)
        m_uiSettings->SaveFormPlacement(this, PlacementSection());
    QDialog::done(r);
}

void TfIEBrowser::goClicked()
{
    Navigate(m_address->text().trimmed());
}

void TfIEBrowser::Navigate(const QString &address, const QString &fallbackUser, const QString &fallbackPassword)
{
    QString user, password;
    const QString clean = stwebapi::TSoapProxy::splitCredentials(address.trimmed(), &user, &password);
    QUrl url = QUrl::fromUserInput(clean);
    if (!url.isValid() || url.isEmpty()) {
        qCDebug(lcBrowser) << "address ignored: not a valid address";
        return;
    }
    if (user.isEmpty() && password.isEmpty() && !url.userInfo().isEmpty()) {
        user = url.userName(QUrl::FullyDecoded);
        password = url.password(QUrl::FullyDecoded);
    }
    url.setUserInfo(QString());
    if (user.isEmpty() && password.isEmpty()) {
        user = fallbackUser;
        password = fallbackPassword;
    }
    if (!user.isEmpty() || !password.isEmpty()) {
        m_credentialOrigin = url;
        m_hostUser = user;
        m_hostPassword = password;
    }
    qCDebug(lcBrowser).noquote() << "navigate" << url.toString();
    m_navigationPending = true;
    m_pendingAccepted = false;
    m_page->load(url);
}

bool TfIEBrowser::Busy() const
{
    return m_navigationPending || m_page->isLoading();
}

QString TfIEBrowser::LocationURL() const
{
    return m_page->url().toString(QUrl::RemoveUserInfo);
}

bool TfIEBrowser::Silent() const
{
    return m_page->Silent();
}

void TfIEBrowser::SetSilent(bool silent)
{
    m_page->SetSilent(silent);
}

void TfIEBrowser::onAuthenticationRequired(const QUrl &requestUrl, QAuthenticator *authenticator)
{
    // One answer per navigation: a second request means the credentials were refused,
    // and asking again would only repeat the refusal.
    const bool known = m_credentialOrigin.isValid() && sameOrigin(requestUrl, m_credentialOrigin);
    if (known && m_authAnswers == 0) {
        ++m_authAnswers;
        authenticator->setUser(m_hostUser);
        authenticator->setPassword(m_hostPassword);
        qCDebug(lcBrowser).noquote() << "web server authentication answered for" << requestUrl.toString(QUrl::RemoveUserInfo);
        return;
    }
    qCDebug(lcBrowser).noquote() << "web server authentication refused for" << requestUrl.toString(QUrl::RemoveUserInfo);
    *authenticator = QAuthenticator();
}

void TfIEBrowser::onCertificateError(const QWebEngineCertificateError &error)
{
    if (Silent() || !error.isOverridable()) {
        QWebEngineCertificateError e = error;
        e.rejectCertificate();
        return;
    }
    // The operator decides, outside this signal.
    QWebEngineCertificateError deferred = error;
    deferred.defer();
    QPointer<TfIEBrowser> self(this);
    QTimer::singleShot(0, this, [self, deferred]() mutable {
        const QString text = QStringLiteral("Certyfikat serwera %1 nie jest zaufany:\r\n%2\r\n\r\nCzy mimo to otworzyć stronę?")
                                 .arg(deferred.url().host(), deferred.description());
        const bool accept = TUI::ShowMessageBox(self, text, MessageBoxStyle::WarningYesNoDefaultNo, QStringLiteral("Uwaga"))
                            == MessageBoxAnswer::Yes;
        if (accept)
            deferred.acceptCertificate();
        else
            deferred.rejectCertificate();
    });
}

bool TfIEBrowser::EvaluateScript(const QString &script, QVariant *result, int timeoutMs)
{
    struct Answer {
        bool done = false;
        QVariant value;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    QPointer<TfIEBrowser> self(this);
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant &v) {
        answer->done = true;
        answer->value = v;
        if (answer->loop)
            answer->loop->quit();
    });
    if (!answer->done) {
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        timer.start(std::max(0, timeoutMs));
        loop.exec();
    }
    answer->loop = nullptr;
    if (!self || !answer->done)
        return false;
    if (result)
        *result = answer->value;
    return true;
}
