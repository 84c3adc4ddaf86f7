/*
 * Adapts QWebEnginePage for the browser window. Main-frame navigations are announced through a
 * signal, and the page's dialogs go to the program's message box or input dialog, parented to
 * dialogOwner. The silent flag decides whether alerts, confirms and prompts reach the operator.
 * Console messages are dropped in every case.
 */
#include "ui/browser/TIEBrowserPage.h"

#include "ui/common/TUI.h"

#include <QInputDialog>
#include <QWidget>

TIEBrowserPage::TIEBrowserPage(QWebEngineProfile *profile, QWidget *dialogOwner, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_dialogOwner(dialogOwner)
{
    // Every finished load, whether it succeeded or not, turns silent mode on. Dialogs that the
    // loaded page's scripts raise afterwards are therefore suppressed until the next main-frame
    // navigation.
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_silent = true; });
}

bool TIEBrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Subframe navigations leave the mode unchanged and emit nothing. The signal is sent before
    // the base class decides on the request.
    if (isMainFrame) {
        m_silent = false;
        emit mainFrameNavigation(url);
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void TIEBrowserPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    if (!m_silent)
        TUI::ShowMessageBox(m_dialogOwner, msg, MessageBoxStyle::WarningOk, QStringLiteral("Przeglądarka"));
}

bool TIEBrowserPage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    // A suppressed confirm answers as Cancel, so the page takes its negative branch.
    if (m_silent)
        return false;
    return TUI::ShowMessageBox(m_dialogOwner, msg, MessageBoxStyle::QuestionOkCancel, QStringLiteral("Przeglądarka"))
           == MessageBoxAnswer::Ok;
}

bool TIEBrowserPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &defaultValue, QString *result)
{
    // A suppressed prompt returns false and leaves result untouched, the same as a cancelled
    // dialog.
    if (m_silent)
        return false;
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_dialogOwner, QStringLiteral("Przeglądarka"), msg, QLineEdit::Normal, defaultValue, &ok);
    // Result is written only when the operator confirmed the dialog.
    if (ok && result)
        *result = text;
    return ok;
}

void TIEBrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &)
{
    // The panel's script messages are of no use to the operator and may quote
    // addresses; they are not passed on to the program's output.
}
