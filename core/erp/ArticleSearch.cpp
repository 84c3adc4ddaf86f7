#include "core/erp/ArticleSearch.h"

#include "core/erp/WFMagText.h"

namespace ArticleSearch {

namespace {

// The escape character of the patterns; the query names it in its ESCAPE clauses.
const QChar kEscape = QLatin1Char('!');

} // namespace

QString Sql(const QString &extraCondition)
{
    // One row more than is shown: it says that the list was cut. No ORDER
    // BY: the server stops at the first rows it finds instead of sorting every
    // match of a short text; the picker sorts what it shows.
    QString sql = QStringLiteral("select top %1 a.ID_ARTYKULU\r\n"
                                 ", a.NAZWA\r\n"
                                 ", a.NAZWA_ORYG\r\n"
                                 ", a.UWAGI\r\n"
                                 ", a.OPIS\r\n"
                                 ", a.INDEKS_KATALOGOWY\r\n"
                                 ", linked = null\r\n"
                                 "from dbo.ARTYKUL a\r\n"
                                 "where a.ID_MAGAZYNU = :idMagazynu\r\n"
                                 "and (a.INDEKS_KATALOGOWY like :wzorIndeks escape '!'\r\n"
                                 "  or a.NAZWA like :wzorNazwa escape '!'\r\n"
                                 "  or a.INDEKS_HANDLOWY like :wzorIndeksHandlowy escape '!'\r\n"
                                 "  or a.KOD_KRESKOWY like :wzorKod escape '!')")
                      .arg(kMaxRows + 1);
    if (!extraCondition.isEmpty())
        sql += QStringLiteral("\r\n") + extraCondition;
    return sql;
}

QString ContainsPattern(const QString &typed)
{
    const QString stored = WFMagText::ToCodePage1250(typed.trimmed());
    QString pattern;
    pattern.reserve(stored.size() * 2 + 2);
    pattern += QLatin1Char('%');
    for (const QChar c : stored) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('[') || c == kEscape)
            pattern += kEscape;
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

SqlParams Params(int warehouseId, const QString &typed)
{
    const QString pattern = ContainsPattern(typed);
    return {{QStringLiteral(":idMagazynu"), warehouseId},
            {QStringLiteral(":wzorIndeks"), pattern},
            {QStringLiteral(":wzorNazwa"), pattern},
            {QStringLiteral(":wzorIndeksHandlowy"), pattern},
            {QStringLiteral(":wzorKod"), pattern}};
}

bool Open(QSqlQuery &q, const QString &sql, int warehouseId, const QString &typed, QString *error)
{
    return SqlRun::Open(q, sql, Params(warehouseId, typed), error);
}

} // namespace ArticleSearch
