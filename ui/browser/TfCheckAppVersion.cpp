#include "ui/browser/TfCheckAppVersion.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#ifndef OLNK5_VERSION_STRING
#define OLNK5_VERSION_STRING "0.0.0.0"
#endif

namespace {

// Asks the window before every navigation of the page.
class VersionPage : public QWebEnginePage
{
public:
    VersionPage(TfCheckAppVersion *window, QObject *parent)
        : QWebEnginePage(parent)
        , m_window(window)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override { return m_window->BeforeNavigate(url); }
    QWebEnginePage *createWindow(WebWindowType) override
    {
        // Links meant for a new window open here.
        return this;
    }

private:
    TfCheckAppVersion *m_window;
};

// The browser's own menu is replaced by one item that closes the window.
class VersionView : public QWebEngineView
{
public:
    VersionView(QDialog *window)
        : QWebEngineView(window)
        , m_window(window)
    {
    }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("VersionMenu"));
        QAction *close = menu.addAction(QStringLiteral("Zamknij"));
        connect(close, &QAction::triggered, m_window, &QDialog::reject);
        menu.exec(event->globalPos());
    }

private:
    QDialog *m_window;
};

} // namespace

QUrl TfCheckAppVersion::PageAddress(const QString &baseAddress)
{
    const QUrl base(baseAddress.trimmed());
    if (baseAddress.trimmed().isEmpty() || !base.isValid()
        || (base.scheme() != QLatin1String("http") && base.scheme() != QLatin1String("https")))
        return QUrl();
    QUrl url = base;
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("appType"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("appVer"), QStringLiteral(OLNK5_VERSION_STRING));
    url.setQuery(query);
    return url;
}

TfCheckAppVersion::TfCheckAppVersion(QWidget *owner, const QUrl &pageAddress)
    : QDialog(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("fCheckAppVersion"));
    setWindowTitle(QStringLiteral("Sprawdzanie dostępności nowej wersji aplikacji..."));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(439, 240);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!pageAddress.isValid() || pageAddress.isEmpty()) {
        m_noAddress = new QLabel(QStringLiteral("Adres strony z informacją o nowych wersjach programu nie jest ustawiony.\n"
                                                "Nie można sprawdzić, czy jest nowsza wersja."),
                                 this);
        m_noAddress->setObjectName(QStringLiteral("lblNoAddress"));
        m_noAddress->setAlignment(Qt::AlignCenter);
        m_noAddress->setWordWrap(true);
        m_noAddress->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(m_noAddress);
    } else {
        m_view = new VersionView(this);
        m_view->setObjectName(QStringLiteral("wbVersion"));
        m_view->setPage(new VersionPage(this, m_view));
        layout->addWidget(m_view);
        m_view->load(pageAddress);
    }
    if (owner)
        move(owner->frameGeometry().center() - rect().center());
}

bool TfCheckAppVersion::BeforeNavigate(const QUrl &url)
{
    const QString address = url.toString();
    if (address.contains(QLatin1String("CloseFrm"), Qt::CaseInsensitive)) {
        // Closed once the page's event has returned.
        QTimer::singleShot(0, this, &QDialog::reject);
        return false;
    }
    if (address.contains(QLatin1String("operation=download"), Qt::CaseInsensitive))
        m_downloadStarted = true;
    return true;
}
