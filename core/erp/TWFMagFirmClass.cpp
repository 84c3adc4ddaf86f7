/*
 * Reads firm data from the WF-MAG database. TWFMagFirmClass holds the current firm id and caches
 * its full name. FirmQueries builds the firm-count and firm-list statements from fixed fragments
 * and decides at start-up whether one firm can be taken, a dialog is needed, or the start-up must
 * stop. Every statement built by firmSql needs :SHOPID bound for the settings join, while the
 * operator id is formatted into the text.
 */
#include "core/erp/TWFMagFirmClass.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

TWFMagFirmClass::TWFMagFirmClass(int firmId, const QSqlDatabase &connection)
    : m_firmId(firmId)
    , m_connection(connection)
{
}

void TWFMagFirmClass::SetFirmId(int id)
{
    m_firmId = id;
    // Clearing the cached name makes the next FirmName call read the new firm's name.
    m_firmName.clear();
}

QString TWFMagFirmClass::FirmName()
{
    // An empty name counts as not cached, so a firm whose nazwa_pelna is empty is queried again on
    // every call.
    if (m_firmName.isEmpty()) {
        QSqlQuery q(m_connection);
        q.setForwardOnly(true);
        if (q.prepare(QStringLiteral("select nazwa_pelna from dbo.firma where id_firmy = :idFirmy"))) {
            q.bindValue(QStringLiteral(":idFirmy"), m_firmId);
            if (q.exec() && q.next())
                m_firmName = q.value(0).toString();
        }
    }
    return m_firmName;
}

namespace FirmQueries {

namespace {

const char *const kJoinSettings = "left join dbo.OLNK5_tFirmaUstawienia u on (u.ID_FIRMY = f.ID_FIRMY and u.SHOPID = :SHOPID)";
const char *const kOnlyMagFirms = "where f.id_firmy > 0 and f.MAG = 1";
const char *const kOnlyConfigured = "and u.ID_FIRMY is not null";

// The operator id is an integer formatted into the text.
QString rightsCondition(int operatorId)
{
    return QStringLiteral("and f.id_firmy in (select distinct id_firmy from dbo.SOTE_vDostep where id_uzytkownika = %1)")
        .arg(operatorId);
}

QString firmSql(const char *firstLine, int operatorId, bool withRights, bool onlyConfigured)
{
    // The lines are joined with CRLF in a fixed order: first line, settings join, MAG filter, then
    // the rights condition and the configured condition when asked for.
    QStringList lines{QString::fromLatin1(firstLine), QString::fromLatin1(kJoinSettings), QString::fromLatin1(kOnlyMagFirms)};
    if (withRights)
        lines << rightsCondition(operatorId);
    if (onlyConfigured)
        lines << QString::fromLatin1(kOnlyConfigured);
    return lines.join(QStringLiteral("\r\n"));
}

// -1 on a failed query, 0 when nothing can be read.
int runInt(const QSqlDatabase &connection, const QString &sql, const QString &shopId, int onError)
{
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return onError;
    q.bindValue(QStringLiteral(":SHOPID"), shopId);
    if (!q.exec())
        return onError;
    // No row gives 0 whatever onError is, and so does a value that is not an integer.
    if (!q.next())
        return 0;
    bool ok = false;
    const int v = q.value(0).toInt(&ok);
    return ok ? v : 0;
}

} // namespace

int CountFirms(const QSqlDatabase &connection, const QString &shopId, int operatorId, bool onlyConfigured)
{
    return runInt(connection, firmSql("select [Ile] = count(f.ID_FIRMY) from dbo.firma f", operatorId, true, onlyConfigured),
                  shopId, -1);
}

int FirstFirmId(const QSqlDatabase &connection, const QString &shopId, int operatorId, bool onlyConfigured)
{
    return runInt(connection, firmSql("select top 1 f.ID_FIRMY from dbo.firma f", operatorId, true, onlyConfigured), shopId, 0);
}

int CountConfiguredFirms(const QSqlDatabase &connection, const QString &shopId)
{
    return runInt(connection, firmSql("select [Ile] = count(f.ID_FIRMY) from dbo.firma f", 0, false, true), shopId, -1);
}

QString FirmListSql(int operatorId, bool onlyConfigured)
{
    return firmSql("select f.ID_FIRMY, f.NAZWA, f.NAZWA_PELNA\r\nfrom dbo.firma f", operatorId, true, onlyConfigured);
}

FirmChoice ChooseFirm(const QSqlDatabase &connection, const QString &shopId, int operatorId, bool client)
{
    FirmChoice c;
    const QString noRights = QStringLiteral("Użytkownik nie ma praw dostępu do żadnej ze zdefiniowanych firm.");
    const int n = CountFirms(connection, shopId, operatorId, client);
    // For exactly one firm, its id is read with a second query. FirstFirmId's 0 covers both a
    // failed query and no row, and either one stops the start-up with the data error message.
    if (n == 1) {
        const int id = FirstFirmId(connection, shopId, operatorId, client);
        if (id > 0) {
            c.outcome = FirmChoice::FirmChosen;
            c.firmId = id;
        } else {
            c.message = QStringLiteral("Błąd podczas poierania danych firmy. [KOD:00001]");
            c.caption = QStringLiteral("Uprawnienia");
        }
    } else if (n > 1 || n == -1) {
        c.outcome = FirmChoice::ShowDialog;
    } else if (client && CountConfiguredFirms(connection, shopId) < 1) {
        c.message = QStringLiteral("Brak skonfigurowanych firm. Uruchom ponownie konfigurator.");
        c.caption = QStringLiteral("Konfiguracja");
    } else {
        c.message = noRights;
        c.caption = QStringLiteral("Uprawnienia");
    }
    return c;
}

} // namespace FirmQueries
