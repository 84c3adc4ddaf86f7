/*
 * Edits an INI file as a list of text lines held in memory, so comments, blank lines and key order
 * survive a load, edit and save. load records the BOM, encoding and line ending, and save writes
 * the text back the same way. Each lookup scans the lines, ignores letter case, ends a section at
 * the next header and takes the first match.
 */
#include "core/shell/IniFile.h"

#include "core/shell/Platform.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

IniFile::IniFile(const QString &path)
    : m_path(path)
{
}

bool IniFile::load(QString *error)
{
    m_lines.clear();
    QFile f(m_path);
    // A missing file is not an error: the object starts with no lines.
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QByteArray data = f.readAll();
    m_bom = data.startsWith("\xEF\xBB\xBF");
    if (m_bom)
        data.remove(0, 3);
    // A stateless decoder over the whole data reports any invalid byte through hasError, and then
    // the file is read as ANSI instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    m_utf8 = !utf8.hasError();
    if (!m_utf8)
        text = Platform::DecodeAnsi(data);
    // CR LF is kept when present or when there is no LF at all; a file with only LF breaks, such
    // as "a=1\nb=2\n", is saved with LF.
    m_eol =
        text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n')) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    m_endsWithEol = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_lines = text.split(QLatin1Char('\n'));
    // The empty piece after a final break is dropped: "a=1\r\nb=2\r\n" gives two lines, not three.
    if (m_endsWithEol && !m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    return true;
}

bool IniFile::save(QString *error) const
{
    QString text = m_lines.join(m_eol);
    // The lines are joined and end with one more break, so a file with lines is written with a
    // final break.
    if (m_endsWithEol || !m_lines.isEmpty())
        text += m_eol;
    QByteArray data = m_utf8 ? text.toUtf8() : Platform::EncodeAnsi(text);
    if (m_bom)
        data.prepend("\xEF\xBB\xBF");
    QSaveFile f(m_path);
    f.setDirectWriteFallback(true);
    // QSaveFile writes to a temporary file and replaces the target on commit; a short write fails
    // like a failed open or commit.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

bool IniFile::isSectionHeader(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    // Text after the first "]" is ignored: "  [ Main ] ;x" is the section Main.
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool IniFile::splitKey(const QString &line, QString *key, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return false;
    // The "=" is found in the untrimmed line and both parts are trimmed: " a = b=c " is key a with
    // value b=c.
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    if (value)
        *value = line.mid(eq + 1).trimmed();
    return !key->isEmpty();
}

int IniFile::sectionLine(const QString &section) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        QString name;
        if (isSectionHeader(m_lines[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::keyLine(const QString &section, const QString &key) const
{
    const int start = sectionLine(section);
    if (start < 0)
        return -1;
    for (int i = start + 1; i < m_lines.size(); ++i) {
        // A key counts only until the next header; of equal keys, the first is found.
        if (isSectionHeader(m_lines[i]))
            break;
        QString k;
        if (splitKey(m_lines[i], &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return keyLine(section, key) >= 0;
}

QString IniFile::value(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int i = keyLine(section, key);
    if (i < 0)
        return defaultValue;
    // A key present with no value gives empty text, not the default.
    QString k, v;
    splitKey(m_lines[i], &k, &v);
    return v;
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    // Values with line breaks, keys containing "=" and blank keys are refused, since such a line
    // could not be read back as the same key.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || key.contains(QLatin1Char('='))
        || key.trimmed().isEmpty())
        return false;
    const QString line = key + QLatin1Char('=') + value;
    const int i = keyLine(section, key);
    if (i >= 0) {
        m_lines[i] = line;
        return true;
    }
    int start = sectionLine(section);
    if (start < 0) {
        // A new section goes to the end, after the last non-empty line.
        while (!m_lines.isEmpty() && m_lines.last().trimmed().isEmpty())
            m_lines.removeLast();
        m_lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        m_lines.append(line);
        return true;
    }
    // After the section's last key (blank lines before the next section stay there).
    int insertAt = start + 1;
    for (int j = start + 1; j < m_lines.size(); ++j) {
        if (isSectionHeader(m_lines[j]))
            break;
        if (!m_lines[j].trimmed().isEmpty())
            insertAt = j + 1;
    }
    m_lines.insert(insertAt, line);
    return true;
}

bool IniFile::removeKey(const QString &section, const QString &key)
{
    const int i = keyLine(section, key);
    if (i < 0)
        return false;
    // Only the first of equal keys is removed; a later one then becomes the key that is found.
    m_lines.removeAt(i);
    return true;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int start = sectionLine(section);
    if (start < 0)
        return out;
    for (int i = start + 1; i < m_lines.size(); ++i) {
        if (isSectionHeader(m_lines[i]))
            break;
        QString k;
        if (splitKey(m_lines[i], &k, nullptr))
            out.append(k);
    }
    return out;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const QString &l : m_lines) {
        QString name;
        if (isSectionHeader(l, &name))
            out.append(name);
    }
    return out;
}
