#include "TUI.h"

#include "Helpers.h"
#include "TMessageForm.h"

#include <QApplication>
#include <QCoreApplication>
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
    return fi.completeBaseName() + QStringLiteral("_ui.ini");
}

TUI::TUI()
{
    const QString folder = GetUserDataFolder();
    m_uiSettingsFileName = folder + UISettingsFileNameFor(QCoreApplication::applicationFilePath());
    if (!QFile::exists(m_uiSettingsFileName) && QDir().mkpath(folder)) {
        QFile f(m_uiSettingsFileName);
        if (f.open(QIODevice::WriteOnly))
            f.write("\r\n");
    }
    m_ini = std::make_unique<TOBJIni>(m_uiSettingsFileName, QString());
    if (!s_instance)
        s_instance = this;
}

TUI::~TUI()
{
    if (s_instance == this)
        s_instance = nullptr;
}

int TUI::ShowMessageBox(QWidget *owner, const QString &text, int flags, const QString &caption)
{
    // A program without windows (the headless runner) cannot show a box: the
    // message goes to the error output and counts as cancelled.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning().noquote() << caption << ":" << text;
        return TMessageForm::IdCancel;
    }
    if (!owner && s_instance)
        owner = s_instance->m_mainWindow;
    if (!owner)
        owner = QApplication::activeWindow();
    return TMessageForm::Show(owner, text, flags, caption);
}
