/*
 * Holds application-wide UI services: the application title, the per-user ui settings file with a
 * TOBJIni over it, and the message box entry point. The first TUI built becomes s_instance and
 * installs the busy-cursor hook; its destructor removes both. While it exists, its main window is
 * the default owner of message boxes.
 */
#include "ui/common/TUI.h"

#include "core/shell/Helpers.h"
#include "core/shell/TBusyWait.h"
#include "ui/common/TMessageForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

TUI *TUI::s_instance = nullptr;

namespace {
QString g_applicationTitle;
}

void TUI::SetApplicationTitle(const QString &title)
{
    g_applicationTitle = title;
}

QString TUI::ApplicationTitle()
{
    return g_applicationTitle;
}

QString TUI::UISettingsFileNameFor(const QString &programPath)
{
    // The program's path with its extension changed to ".ini", then ".ini"
    // replaced by "_ui.ini"; only the file name is kept.
    const QFileInfo fi(programPath);
    // completeBaseName drops the directory and only the last suffix: "/opt/prog.exe" gives
    // "prog_ui.ini" and "a.b.exe" gives "a.b_ui.ini".
    return fi.completeBaseName() + QStringLiteral("_ui.ini");
}

TUI::TUI()
{
    const QString folder = GetUserDataFolder();
    m_uiSettingsFileName = folder + UISettingsFileNameFor(QCoreApplication::applicationFilePath());
    // A missing file is created holding just a line break, but only once its folder exists.
    if (!QFile::exists(m_uiSettingsFileName) && QDir().mkpath(folder)) {
        QFile f(m_uiSettingsFileName);
        if (f.open(QIODevice::WriteOnly))
            f.write("\r\n");
    }
    m_ini = std::make_unique<TOBJIni>(m_uiSettingsFileName, QString());
    if (!s_instance) {
        s_instance = this;
        // Override cursors stack, so every busy call must be matched by an idle call. Without a
        // GUI application the hook does nothing.
        TBusyWait::SetBusyIndicator([](bool busy) {
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                return;
            if (busy)
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            else
                QGuiApplication::restoreOverrideCursor();
        });
    }
}

TUI::~TUI()
{
    if (s_instance == this) {
        TBusyWait::SetBusyIndicator(nullptr);
        s_instance = nullptr;
    }
}

MessageBoxAnswer TUI::ShowMessageBox(QWidget *owner, const QString &text, MessageBoxStyle style, const QString &caption)
{
    // Without windows (a QCoreApplication) no box can be shown: the message
    // goes to the error output and counts as cancelled.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning().noquote() << caption << ":" << text;
        return MessageBoxAnswer::Cancel;
    }
    // The owner falls back to the main window, then to the active window, and may still end up
    // null.
    if (!owner && s_instance)
        owner = s_instance->m_mainWindow;
    if (!owner)
        owner = QApplication::activeWindow();
    return MessageBoxAnswer(TMessageForm::Show(owner, text, int(style), caption));
}
