#include "core/erp/WFMagText.h"

#include "core/shell/CodePage1250.h"

#include <QList>

namespace WFMagText {

namespace {

bool inCodePage(char32_t ucs)
{
    return CodePage1250::CanEncode(ucs);
}

// Letters without a decomposition that still have an obvious Latin base.
QString latinBase(char32_t ucs)
{
    switch (ucs) {
    case 0x00D8: return QStringLiteral("O");  // Ø
    case 0x00F8: return QStringLiteral("o");  // ø
    case 0x00C6: return QStringLiteral("AE"); // Æ
    case 0x00E6: return QStringLiteral("ae"); // æ
    case 0x0152: return QStringLiteral("OE"); // Œ
    case 0x0153: return QStringLiteral("oe"); // œ
    case 0x0131: return QStringLiteral("i");  // dotless ı
    case 0x0126: return QStringLiteral("H");  // Ħ
    case 0x0127: return QStringLiteral("h");  // ħ
    case 0x0166: return QStringLiteral("T");  // Ŧ
    case 0x0167: return QStringLiteral("t");  // ŧ
    default: break;
    }
    // A Latin letter with marks: its decomposition starts with the plain
    // letter, followed only by combining marks.
    const QString decomposed = QString::fromUcs4(&ucs, 1).normalized(QString::NormalizationForm_D);
    if (decomposed.size() < 2)
        return QString();
    const QChar base = decomposed.at(0);
    if (!((base >= QLatin1Char('A') && base <= QLatin1Char('Z')) || (base >= QLatin1Char('a') && base <= QLatin1Char('z'))))
        return QString();
    for (int i = 1; i < decomposed.size(); ++i)
        if (!decomposed.at(i).isMark())
            return QString();
    return QString(base);
}

} // namespace

QString ToCodePage1250(const QString &text, int *replaced)
{
    int changed = 0;
    QString out;
    out.reserve(text.size());
    const QList<uint> codePoints = text.toUcs4();
    for (const uint cp : codePoints) {
        const char32_t ucs = char32_t(cp);
        if (inCodePage(ucs)) {
            out += QString::fromUcs4(&ucs, 1);
            continue;
        }
        ++changed;
        const QString base = latinBase(ucs);
        out += base.isEmpty() ? QStringLiteral("?") : base;
    }
    if (replaced)
        *replaced = changed;
    return changed ? out : text;
}

bool FitsCodePage1250(const QString &text)
{
    int replaced = 0;
    ToCodePage1250(text, &replaced);
    return replaced == 0;
}

} // namespace WFMagText
