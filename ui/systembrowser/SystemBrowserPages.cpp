/*
 * Turns the shop's admin-host settings into admin page addresses and opens them in the system's
 * default browser. PageURL builds and checks the address, and show adds an error message for an
 * unusable one. The four Show methods reject ids below 1 before building a path. One process-wide
 * instance is replaced by CreateSoteSystemBrowserPages and released by FreeSoteSystemBrowserPages.
 * The SystemBrowser functions build a version-check address with query items and open it the same
 * way after telling the operator.
 */
#include "ui/systembrowser/SystemBrowserPages.h"

#include "core/settings/TAppConfig.h"
#include "ui/common/TUI.h"

#include <QDesktopServices>
#include <QUrlQuery>

TSystemBrowserPages *SoteSystemBrowserPages = nullptr;

namespace {

// Accepts only a valid URL with a non-empty host and a scheme of exactly "http" or "https".
bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// Opens url in the default browser; tells the operator when that failed.
bool openInBrowser(QWidget *owner, const QUrl &url)
{
    // A false result means the system found no way to open the URL. The operator then gets a box
    // that shows the full address.
    if (QDesktopServices::openUrl(url))
        return true;
    TUI::ShowMessageBox(
        owner, QStringLiteral("Wystąpił błąd:\r\nNie udało się otworzyć przeglądarki internetowej ze stroną ") + url.toString(),
        MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
    return false;
}

} // namespace

TSystemBrowserPages::TSystemBrowserPages(const TSOTEConfig &settings)
    : TSystemBrowserPages(settings.AdmHostProtocol, settings.AdmHostAdddress)
{
}

TSystemBrowserPages::TSystemBrowserPages(const QString &protocol, const QString &address)
    : m_protocol(protocol.trimmed())
    , m_address(address.trimmed())
{
}

QUrl TSystemBrowserPages::PageURL(const QString &pagePath) const
{
    // The result is an empty QUrl, which show reports as an unusable address.
    if (m_address.isEmpty())
        return QUrl();
    // Nothing is inserted between the protocol and the address. The protocol text must therefore
    // carry its own scheme separator, or the host comes out empty and isWebAddress rejects the
    // URL.
    QString base = m_protocol + m_address;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // In StrictMode, invalid characters make the URL invalid instead of being corrected, so the
    // check below rejects it.
    const QUrl url(base + pagePath, QUrl::StrictMode);
    // An address that carries an account of its own is not opened: it would
    // show in the browser's address bar.
    if (!isWebAddress(url) || !url.userInfo().isEmpty())
        return QUrl();
    return url;
}

bool TSystemBrowserPages::show(QWidget *owner, const QString &pagePath)
{
    const QUrl url = PageURL(pagePath);
    // Both rejection paths of PageURL return a default QUrl, which counts as empty here.
    if (url.isEmpty()) {
        // The address is not repeated: it may carry an account.
        TUI::ShowMessageBox(owner,
                            QStringLiteral("Wystąpił błąd:\r\nAdres panelu administracyjnego sklepu w ustawieniach jest "
                                           "pusty lub nieprawidłowy."),
                            MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        return false;
    }
    return openInBrowser(owner, url);
}

bool TSystemBrowserPages::ShowCategory(QWidget *owner, qint64 categoryId)
{
    // Short-circuit: an id of 0 or below returns false without any message.
    return categoryId > 0 && show(owner, QStringLiteral("category/edit/id/%1").arg(categoryId));
}

bool TSystemBrowserPages::ShowProduct(QWidget *owner, qint64 productId)
{
    return productId > 0 && show(owner, QStringLiteral("product/edit/id/%1").arg(productId));
}

bool TSystemBrowserPages::ShowCustomer(QWidget *owner, qint64 userId)
{
    return userId > 0 && show(owner, QStringLiteral("user/edit/id/%1").arg(userId));
}

bool TSystemBrowserPages::ShowOrder(QWidget *owner, qint64 orderId)
{
    return orderId > 0 && show(owner, QStringLiteral("order/edit/id/%1").arg(orderId));
}

void CreateSoteSystemBrowserPages(const TSOTEConfig &settings)
{
    // Releasing first lets a repeated call replace the instance without leaking it. Any pointer
    // kept from before becomes dangling.
    FreeSoteSystemBrowserPages();
    SoteSystemBrowserPages = new TSystemBrowserPages(settings);
}

void FreeSoteSystemBrowserPages()
{
    // Deleting null does nothing, and resetting to null lets Create and Free follow in any order.
    delete SoteSystemBrowserPages;
    SoteSystemBrowserPages = nullptr;
}

namespace SystemBrowser {

QUrl VersionPageAddress(const QString &baseAddress)
{
    const QUrl base(baseAddress.trimmed(), QUrl::StrictMode);
    // Checks the trimmed text separately, because an empty string parses as a valid but empty
    // QUrl.
    if (baseAddress.trimmed().isEmpty() || !isWebAddress(base))
        return QUrl();
    QUrl url = base;
    QUrlQuery query(url);
    // addQueryItem appends, so query items already in the base address are kept ahead of these
    // two.
    query.addQueryItem(QStringLiteral("appType"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("appVer"), QStringLiteral(OLNK5_VERSION_STRING));
    url.setQuery(query);
    return url;
}

void ShowVersionPage(QWidget *owner, const QString &baseAddress)
{
    const QUrl url = VersionPageAddress(baseAddress);
    if (url.isEmpty()) {
        TUI::ShowMessageBox(owner,
                            QStringLiteral("Sprawdzanie wersji jest wyłączone: plik OLNK5_MSSQLCon.ini nie podaje adresu "
                                           "strony wersji (sekcja [VersionCheck], klucz URL)."),
                            MessageBoxStyle::InformationOk, QStringLiteral("Wersja"));
        return;
    }
    // The address is shown before the browser opens. If opening fails, openInBrowser adds its own
    // error box; its result is not used here.
    TUI::ShowMessageBox(owner,
                        QStringLiteral("Informacje o nowszej wersji programu są na stronie:\r\n") + url.toString()
                            + QStringLiteral("\r\nStrona zostanie otwarta w przeglądarce internetowej."),
                        MessageBoxStyle::InformationOk, QStringLiteral("Wersja"));
    openInBrowser(owner, url);
}

} // namespace SystemBrowser
