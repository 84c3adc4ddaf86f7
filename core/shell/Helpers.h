#pragma once

#include <QString>
#include <QStringList>

// General helpers shared by both programs.

enum class SpecialFolder {
    AppData, // the current user's roaming application-data folder
};

// The first value found among FileVersion, FileDescription, LegalCopyright,
// Comments, CompanyName, InternalName, LegalTrademarks, OriginalFilename,
// ProductName, ProductVersion of the given program (empty = the running one);
// with a list, every value found as a key=value line, then the language name.
// Empty when the file carries no version information.
QString GetFileVersionString(QStringList *list = nullptr, const QString &fileName = QString());

// The folder with a trailing separator, created when missing; the current
// directory when it cannot be determined.
QString GetSpecialFolder(SpecialFolder folder);
QString GetTempFolder();

// The per-user folder of both programs: the roaming application-data folder +
// "Varnel/Ostrolink_ST5/".
QString GetUserDataFolder();

// The running program's name without extension and its folder (trailing "/").
QString ProgramBaseName();
QString ProgramFolder();

// The folder of the connection file and the log settings when none is named:
// the program's own folder, except for a program installed into the system's
// folders (outside Windows: a "bin" folder with "../share/olnk5" beside it),
// which its users cannot write: there the per-user folder.
QString LocalSettingsFolder();

QString IncludeTrailingBackslash(const QString &text);
QString IncludeTrailingSlash(const QString &text);
// A folder path with the platform's trailing separator ("/" for Qt paths).
QString IncludeTrailingPathDelimiter(const QString &path);

QString RemovePolishChars(QString text);

// The file's bytes as Base64 text (MIME alphabet, no line breaks); empty when
// the file does not exist or cannot be read.
QString FileToBase64(const QString &fileName);
