/*
 * Reads the integrator's structure version from the history table, loads each step's script from
 * the program's resources, splits it into batches at "go" lines and runs the steps the database
 * still lacks. Run drives a pass: it first refuses a database newer than the program, then walks
 * steps 0 to kSteps-1 in order, reporting each through the optional memo and progress callbacks,
 * which are called only when set. A failed step stops every later step from running.
 */
#include "core/erp/MSSQLStructure.h"

#include "core/erp/SqlRun.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace MSSQLStructure {

double GetMSSQLStructVersion(const QSqlDatabase &connection)
{
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select [ver] = max(wersja) from [dbo].[OLNK5_tHistoriaWersji]")))
        return -1;
    if (!q.next())
        return 0;
    bool ok = false;
    // A value that does not convert to a number gives 0, the same as an empty history.
    const double v = q.value(0).toDouble(&ok);
    return ok ? v : 0;
}

QString MismatchQuestion(bool configurator)
{
    return configurator
               ? QStringLiteral(
                   "Wykryto niezgodność struktur danych na serwerze MS SQL\r\nPrzeprowadzić proces uaktualnienia struktur?")
               : QStringLiteral(
                   "Wykryto niezgodność struktur danych na serwerze MS SQL!\r\nPrzeprowadzić proces uaktualnienia struktur?");
}

QString NewerDatabaseText(double version)
{
    return QStringLiteral("Struktury danych integratora na serwerze MS SQL są nowsze (wersja %1) niż wymaga ten program "
                          "(wersja %2).\r\nZaktualizuj program.")
        .arg(QString::number(version, 'f', 3), QString::number(kRequiredVersion, 'f', 3));
}

QString Script(int step)
{
    // The step is zero-padded to three digits, so step 3 loads ":/erp/sql/mssql_0_003.sql"; a
    // missing resource yields an empty text, which runScript reports as a missing script.
    QFile f(QStringLiteral(":/erp/sql/mssql_0_%1.sql").arg(step, 3, 10, QLatin1Char('0')));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QStringList SplitBatches(const QString &script)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList batches;
    QStringList current;
    for (const QString &line : script.split(breaks)) {
        // The "go" line itself is dropped, a batch of only whitespace is skipped, and any text
        // after the last "go" becomes the final batch.
        if (line.trimmed().compare(QLatin1String("go"), Qt::CaseInsensitive) == 0) {
            const QString batch = current.join(QStringLiteral("\r\n"));
            if (!batch.trimmed().isEmpty())
                batches << batch;
            current.clear();
        } else {
            current << line;
        }
    }
    const QString rest = current.join(QStringLiteral("\r\n"));
    if (!rest.trimmed().isEmpty())
        batches << rest;
    return batches;
}

QString UpgradeRun::StepNumber(int step)
{
    // Step 4 gives "0,004", with a comma as the memo lines show it.
    return QStringLiteral("0,%1").arg(step, 3, 10, QLatin1Char('0'));
}

void UpgradeRun::line(const QString &text)
{
    if (memo)
        memo(text);
}

bool UpgradeRun::runScript(QSqlDatabase &connection, int step, QString *error)
{
    const QStringList batches = SplitBatches(Script(step));
    if (batches.isEmpty()) {
        *error = QStringLiteral("Brak skryptu wersji %1.").arg(StepNumber(step));
        return false;
    }
    for (const QString &batch : batches) {
        bool ok;
        {
            QSqlQuery q(connection);
            ok = SqlRun::Exec(q, batch, {}, error);
        } // freed first: it drops whatever the driver still holds of the batch
        if (!ok) {
            // The script's own BEGIN TRAN is still open: end it before the
            // connection is used for anything else.
            QSqlQuery rollback(connection);
            rollback.exec(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRAN"));
            return false;
        }
    }
    return true;
}

bool UpgradeRun::Run(QSqlDatabase &connection)
{
    int position = 0;
    if (progress)
        progress(position, kSteps);
    // The version is read once; the steps compare against this starting value and do not read it
    // again.
    const double start = GetMSSQLStructVersion(connection);
    if (IsNewerThanProgram(start)) {
        line(NewerDatabaseText(start));
        return false;
    }
    line(QStringLiteral("Rozpoczęcie procesu aktualizacji struktur."));
    bool ok = true;
    for (int step = 0; step < kSteps; ++step) {
        // Step 2 stands for version 0.002.
        const double number = step / 1000.0;
        // Step 0 runs only when the history query failed (start -1); a later step runs only while
        // nothing has failed and the start is below its number, so start 0.002 runs steps 3 and 4
        // and reports 0 to 2 as checked.
        const bool needed = step == 0 ? start < 0 : (ok && start < number);
        const QString n = StepNumber(step);
        if (needed) {
            line(QStringLiteral("  Wgrywanie wersji %1.").arg(n));
            QString error;
            if (runScript(connection, step, &error)) {
                line(QStringLiteral("  Wersja %1 wgrana pomyślnie.").arg(n));
            } else {
                line(QStringLiteral("  Błą podczas wgrywania wersji %1: ").arg(n) + error);
                ok = false;
            }
        } else {
            line(QStringLiteral("  Wersja %1 sprawdzona.").arg(n));
        }
        if (progress)
            progress(++position, kSteps);
    }
    if (ok)
        line(QStringLiteral("Proces aktualizacji struktur przebiegł pomyślnie."));
    return ok;
}

} // namespace MSSQLStructure
