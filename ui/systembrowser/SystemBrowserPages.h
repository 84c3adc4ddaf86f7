#pragma once

#include <QString>
#include <QUrl>

class QWidget;
class TSOTEConfig;

// The shop's admin pages on a build without the embedded browser: the edit page
// of a category, product, customer account or order opens in the system's
// default browser, where the operator signs in to the panel himself. The web
// server's account is never put into the address (the browser asks for it).
class TSystemBrowserPages
{
public:
    // The admin host's protocol and address from the shop settings.
    explicit TSystemBrowserPages(const TSOTEConfig &settings);
    TSystemBrowserPages(const QString &protocol, const QString &address);

    // Protocol + address, "/" when it does not end with one, and the page
    // path; empty when the address is empty or not an http(s) address.
    QUrl PageURL(const QString &pagePath) const;

    // Open the object's page; false (after a message to the operator) when the
    // address is unusable or the system could not open a browser, and at once
    // for an id not above 0.
    bool ShowCategory(QWidget *owner, qint64 categoryId);
    bool ShowProduct(QWidget *owner, qint64 productId);
    bool ShowCustomer(QWidget *owner, qint64 userId);
    bool ShowOrder(QWidget *owner, qint64 orderId);

private:
    bool show(QWidget *owner, const QString &pagePath);

    QString m_protocol;
    QString m_address;
};

// The client's process-wide opener (null until created at start-up).
extern TSystemBrowserPages *SoteSystemBrowserPages;
void CreateSoteSystemBrowserPages(const TSOTEConfig &settings);
void FreeSoteSystemBrowserPages();

namespace SystemBrowser {

// The maker's version page for this program and version (appType=1,
// appVer=<version>) from the base address of the settings; empty when that is
// empty or not an http(s) address.
QUrl VersionPageAddress(const QString &baseAddress);

// The version check without the embedded browser: tells the operator where
// to look and opens that page in the default browser; says so when no
// version page is set or no browser could be opened.
void ShowVersionPage(QWidget *owner, const QString &baseAddress);

} // namespace SystemBrowser
