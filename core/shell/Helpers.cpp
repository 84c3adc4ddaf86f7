/*
 * Shared helpers for program identity, folders, path endings and text. Version text comes from a
 * compiled-in table of key and value pairs, not from reading a file. The folder functions end each
 * returned path with a separator, so callers can append a file name directly.
 */
#include "core/shell/Helpers.h"

#include "core/shell/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace {

// One key of the compiled-in version table; a key whose value ends up empty is skipped.
struct VersionKey {
    const char *key;
    const char *value;
};

// What a version resource would carry; outside Windows it is compiled in.
const VersionKey kVersionKeys[] = {
    {"FileVersion", OLNK5_VERSION_STRING},
    {"FileDescription", "Ostrolink ST5"},
    {"LegalCopyright", "Varnel"},
    {"Comments", ""},
    {"CompanyName", "Varnel"},
    {"InternalName", ""},
    {"LegalTrademarks", ""},
    {"OriginalFilename", ""},
    {"ProductName", "Ostrolink ST5"},
    {"ProductVersion", OLNK5_VERSION_STRING},
};

} // namespace

QString GetFileVersionString(QStringList *list, const QString &fileName)
{
    if (!fileName.isEmpty()) {
        const QFileInfo requested(fileName);
        const QFileInfo running(QCoreApplication::applicationFilePath());
        // Only the running program's version is known, so any other file gives empty text; files
        // are compared by canonical path, and a missing file has an empty one.
        if (requested.canonicalFilePath() != running.canonicalFilePath())
            return QString(); // only the running program's version is known here
    }
    QString first;
    for (const VersionKey &k : kVersionKeys) {
        QString value = QString::fromUtf8(k.value);
        // The two name keys take the running program's base name instead of the table text.
        if (k.key == QByteArrayLiteral("InternalName") || k.key == QByteArrayLiteral("OriginalFilename"))
            value = ProgramBaseName();
        if (value.isEmpty())
            continue;
        // The first non-empty value, in table order, is the result.
        if (first.isEmpty())
            first = value;
        if (list)
            list->append(QString::fromLatin1(k.key) + QLatin1Char('=') + value);
    }
    if (list)
        list->append(QLocale(QLocale::Polish, QLocale::Poland).nativeLanguageName());
    return first;
}

QString GetSpecialFolder(SpecialFolder folder)
{
    QString dir;
    switch (folder) {
    case SpecialFolder::AppData: dir = Platform::RoamingAppDataFolder(); break;
    }
    // mkpath also succeeds when the folder already exists; a failed creation falls back to the
    // current directory.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return IncludeTrailingPathDelimiter(QDir::currentPath());
    return IncludeTrailingPathDelimiter(dir);
}

QString GetTempFolder()
{
    return IncludeTrailingPathDelimiter(QDir::tempPath());
}

QString GetUserDataFolder()
{
    return GetSpecialFolder(SpecialFolder::AppData) + QStringLiteral("Varnel/Ostrolink_ST5/");
}

QString ProgramBaseName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString ProgramFolder()
{
    return IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath());
}

QString LocalSettingsFolder()
{
#ifndef Q_OS_WIN
    const QDir bin(QCoreApplication::applicationDirPath());
    if (bin.dirName() == QLatin1String("bin") && QFileInfo(bin.filePath(QStringLiteral("../share/olnk5"))).isDir())
        return GetUserDataFolder();
#endif
    return ProgramFolder();
}

QString IncludeTrailingBackslash(const QString &text)
{
    // Empty text stays empty rather than becoming a lone backslash.
    if (text.isEmpty() || text.endsWith(QLatin1Char('\\')))
        return text;
    return text + QLatin1Char('\\');
}

QString IncludeTrailingSlash(const QString &text)
{
    if (text.isEmpty() || text.endsWith(QLatin1Char('/')))
        return text;
    return text + QLatin1Char('/');
}

QString IncludeTrailingPathDelimiter(const QString &path)
{
    // Either separator counts as present; an empty path becomes "/".
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path;
    return path + QLatin1Char('/');
}

QString RemovePolishChars(QString text)
{
    // Order matters: the letters, then the characters the ISO-8859-2 codes of
    // ą, ś, ź, Ą, Ś, Ź show as in Windows-1250, then the remaining letters.
    static const char16_t pairs[][2] = {
        {u'ć', u'c'}, {u'ę', u'e'}, {u'ł', u'l'}, {u'ń', u'n'}, {u'ó', u'o'}, {u'ż', u'z'}, {u'Ć', u'C'},      {u'Ę', u'E'},
        {u'Ł', u'L'}, {u'Ń', u'N'}, {u'Ó', u'O'}, {u'Ż', u'Z'}, {u'±', u'a'}, {u'¶', u's'}, {u'\u013D', u'z'}, {u'ˇ', u'A'},
        {u'¦', u'S'}, {u'¬', u'Z'}, {u'ą', u'a'}, {u'ś', u's'}, {u'ź', u'z'}, {u'Ą', u'A'}, {u'Ś', u'S'},      {u'Ź', u'Z'},
    };
    // Each pair replaces all its occurrences in the whole text before the next pair runs.
    for (const auto &p : pairs)
        text.replace(QChar(p[0]), QChar(p[1]));
    return text;
}

QString FileToBase64(const QString &fileName)
{
    QFile f(fileName);
    // An empty file also gives empty text, the same as a missing one.
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll().toBase64());
}
