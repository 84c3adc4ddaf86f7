#pragma once

#include <QDialog>
#include <QUrl>

class QLabel;
class QWebEngineView;

// The maker's version page in a small browser window. Links whose address
// contains "CloseFrm" close the window; an address containing
// "operation=download" marks that the new version is being downloaded.
// Without an address the window says so and loads nothing.
class TfCheckAppVersion : public QDialog
{
    Q_OBJECT
public:
    TfCheckAppVersion(QWidget *owner, const QUrl &pageAddress);

    // The version page with "appType=1" and "appVer=" + the program's version;
    // an empty URL for an empty or unusable base address.
    static QUrl PageAddress(const QString &baseAddress);

    bool DownloadStarted() const { return m_downloadStarted; }
    QWebEngineView *Browser() const { return m_view; }
    QLabel *NoAddressLabel() const { return m_noAddress; }

    // Decides about one navigation: false when it must not happen.
    bool BeforeNavigate(const QUrl &url);

private:
    QWebEngineView *m_view = nullptr;
    QLabel *m_noAddress = nullptr;
    bool m_downloadStarted = false;
};
