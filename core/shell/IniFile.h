#pragma once

#include <QString>
#include <QStringList>

// A plain Windows ini file, read and written the way people edit it by hand:
// values stay verbatim (no escapes, no lists), section and key names match
// without regard to letter case, the first of two equal keys wins, and a write
// changes only the line it concerns, keeping order, comments and line endings.
// Files are read as UTF-8 when they are valid UTF-8 and in the ANSI code page
// otherwise, and written back in the encoding they were read in.
class IniFile
{
public:
    explicit IniFile(const QString &path);

    // Reads the file; false (with error) when it exists but cannot be read.
    // A missing file reads as empty.
    bool load(QString *error = nullptr);
    // Writes the file back; false (with error) on any failure.
    bool save(QString *error = nullptr) const;

    bool contains(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    // Sets a value; a value holding a line break is refused (false), since it
    // would end up as a line of its own.
    bool setValue(const QString &section, const QString &key, const QString &value);
    bool removeKey(const QString &section, const QString &key);
    QStringList keys(const QString &section) const;
    QStringList sections() const;

    const QString &path() const { return m_path; }

private:
    int sectionLine(const QString &section) const; // index of "[section]" or -1
    int keyLine(const QString &section, const QString &key) const;
    static bool isSectionHeader(const QString &line, QString *name = nullptr);
    static bool splitKey(const QString &line, QString *key, QString *value);

    QString m_path;
    QStringList m_lines;
    QString m_eol = QStringLiteral("\r\n");
    bool m_utf8 = true;
    bool m_bom = false;
    bool m_endsWithEol = true;
};
