/*
 * Low-level pieces of the key=value settings text that the record reader and writer share.
 */
#include "core/settings/TConfigRecord.h"

#include <QRegularExpression>

namespace ConfigText {

QStringList SplitLines(const QString &text)
{
    // CR LF is tried first, so it counts as one break, not as two breaks around an empty line.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

bool FindValue(const QStringList &lines, const QString &key, QString *value)
{
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The name part is compared untrimmed: " Port=1" does not match Port.
        if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0) {
            *value = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

bool ParseInt(const QString &value, int *out)
{
    // Decimal, optional sign, optional surrounding blanks; 32 bits.
    static const QRegularExpression form(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    if (!form.match(value).hasMatch())
        return false;
    bool ok = false;
    // A value like "2147483648" passes the form but overflows, so the result is false and out is
    // left untouched.
    const int v = value.trimmed().toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

QString Line(const char *key, const QString &value)
{
    return QLatin1String(key) + QLatin1Char('=') + value + QStringLiteral("\r\n");
}

} // namespace ConfigText
