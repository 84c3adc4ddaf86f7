#pragma once

#include "core/shell/IOperatorMessages.h"
#include "ui/common/TOBJIni.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

// The UI data module of both desktop programs: the per-user layout file, the
// message boxes (the program's message form) and, while it lives, the busy
// cursor of TBusyWait's waits.
class TUI
{
public:
    // Builds the UI settings path (per-user folder + program name + "_ui.ini"),
    // creating the folder and an empty file on a first start. The first TUI
    // of the program shows TBusyWait's waits with the busy cursor.
    TUI();
    ~TUI();

    TUI(const TUI &) = delete;
    TUI &operator=(const TUI &) = delete;

    static TUI *Instance() { return s_instance; }

    // The program's message box. A missing owner means the main window (or
    // the active window).
    static MessageBoxAnswer ShowMessageBox(QWidget *owner, const QString &text, MessageBoxStyle style, const QString &caption);

    // The program's title ("Ostrolink ST5 Klient", "Ostrolink ST Config").
    // Captions of windows and message boxes stand alone: the title is not
    // appended to them.
    static void SetApplicationTitle(const QString &title);
    static QString ApplicationTitle();

    // The window that owns message boxes shown without an owner.
    void SetMainWindow(QWidget *w) { m_mainWindow = w; }

    TOBJIni *Ini() const { return m_ini.get(); }
    const QString &UISettingsFileName() const { return m_uiSettingsFileName; }

    static QString UISettingsFileNameFor(const QString &programPath);

private:
    static TUI *s_instance;
    QString m_uiSettingsFileName;
    std::unique_ptr<TOBJIni> m_ini;
    QPointer<QWidget> m_mainWindow;
};

// The operator's message boxes for what core has to say (IOperatorMessages):
// the program's message form, owned by the given window (none: as
// TUI::ShowMessageBox without an owner).
class TMessageBoxes : public IOperatorMessages
{
public:
    explicit TMessageBoxes(QWidget *owner = nullptr)
        : m_owner(owner)
    {
    }

    MessageBoxAnswer ShowMessage(const QString &text, MessageBoxStyle style, const QString &caption) override
    {
        return TUI::ShowMessageBox(m_owner, text, style, caption);
    }

private:
    QPointer<QWidget> m_owner;
};
