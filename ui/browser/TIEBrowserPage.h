#pragma once

#include <QWebEnginePage>

class QWidget;

// The page of the embedded browser window. Keeps the control's silent mode:
// every navigation of the main frame switches it off, a finished load switches
// it on again. While silent, the page's own dialog boxes (alert, confirm,
// prompt) are suppressed; otherwise they reach the operator through the
// program's message box.
class TIEBrowserPage : public QWebEnginePage
{
    Q_OBJECT
public:
    TIEBrowserPage(QWebEngineProfile *profile, QWidget *dialogOwner, QObject *parent = nullptr);

    bool Silent() const { return m_silent; }
    void SetSilent(bool silent) { m_silent = silent; }

signals:
    // A navigation of the main frame is about to start (the control's
    // "before navigate").
    void mainFrameNavigation(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    QWidget *m_dialogOwner;
    bool m_silent = false;
};
