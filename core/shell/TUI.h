#pragma once

#include "TOBJIni.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

// The UI data module of both programs: the per-user layout file and the one way
// messages reach the operator.
class TUI
{
public:
    // Builds the UI settings path (per-user folder + program name + "_ui.ini"),
    // creating the folder and an empty file on a first start.
    TUI();
    ~TUI();

    TUI(const TUI &) = delete;
    TUI &operator=(const TUI &) = delete;

    static TUI *Instance() { return s_instance; }

    // The program's message box (Windows style code in, Windows button code out).
    // A missing owner means the main window (or the active window).
    static int ShowMessageBox(QWidget *owner, const QString &text, int flags, const QString &caption);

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
