#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// The few things that differ between Windows and other systems.
namespace Platform {

// The ANSI code page texts are converted with (WF-MAG password hashes, old ini
// files): the system's ANSI code page on Windows, elsewhere the setting
// OLNK5_ANSI_CODEPAGE (environment), "windows-1250" by default.
QByteArray AnsiCodePageName();
QByteArray EncodeAnsi(const QString &text);
QString DecodeAnsi(const QByteArray &bytes);

// The current user's roaming application-data folder (Windows: %APPDATA%;
// elsewhere the user's configuration folder), with a trailing separator;
// empty when it cannot be determined.
QString RoamingAppDataFolder();

// Version of the running program: its version resource on Windows, the
// version compiled into the build elsewhere.
QString BuildVersion();

// The embedded browser's rendering mode on Windows: the value named after the
// running program's file (with extension) under the current user's
// FEATURE_BROWSER_EMULATION key is set to 8000 unless it already is. Errors
// are ignored; elsewhere nothing is done.
void SetBrowserEmulationMode();

// Keeps the passwords a program holds (WF-MAG operator, SQL login, the
// shop's database and web API) inside its own memory: no core dump is ever
// written of it, and other processes of the same user cannot read its memory
// or attach to it (Linux: the process is made not dumpable and its core file
// limit set to 0; the limit also holds for the programs it starts). To be
// called first thing in main. false when the system refused; elsewhere
// nothing is done and the result is true.
bool KeepSecretsInProcess();

// Opens file with mode; a file that this creates is readable and writable by
// its owner only (for files that can hold a password or personal data). An
// existing file keeps its mode. On Windows the file takes the folder's access
// rights, as every file of the program does there.
bool OpenPrivateFile(QFile &file, QIODevice::OpenMode mode);

} // namespace Platform
