#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace Platform
