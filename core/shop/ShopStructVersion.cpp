/*
 * Reads and raises the version of the integrator's tables in the shop's MySQL database. Each step
 * pairs a version with a script that creates its tables if they are absent and, from 0.001 on,
 * records its own version in ol_wfmag_historia_wersji. RunSoteMySQLStructUpgrade reads the current
 * version, runs in order every step above it, and runs no further steps after the first failure.
 * SplitMySQLScript breaks scripts into statements and RunMySQLScript runs them, checking after
 * each CREATE TABLE that a table already present has the declared columns.
 */
#include "core/shop/ShopStructVersion.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

double GetMySQLStructVersion(const QSqlDatabase &connection)
{
    QSqlQuery q(connection);
    // Returns -1 when the query fails, as when the version table does not exist yet, and 0 when
    // the table exists but holds no parsable version. A start of -1 lets the upgrade run step
    // 0.000, while a start of 0 skips it.
    if (!q.exec(QStringLiteral("select max(version) as ver from ol_wfmag_historia_wersji")))
        return -1;
    if (!q.next())
        return 0;
    const QVariant v = q.value(0);
    if (v.isNull())
        return 0;
    bool ok = false;
    // The decimal column is read through its text form, so "0.002" gives 0.002.
    const double ver = v.toString().toDouble(&ok);
    return ok ? ver : 0;
}

bool SoteMySQLStructVersionMatches(double version)
{
    // Compares the doubles exactly, whereas SoteMySQLStructIsNewer allows a small margin.
    return version == kSoteRequiredMySQLStructVersion;
}

namespace {

// Creates only the version table and records no row, so afterwards the version still reads 0 until
// step 0.001 inserts 0.001.
const char kScript000[] = "CREATE TABLE IF NOT EXISTS `ol_wfmag_historia_wersji` (\n"
                          "  `version` decimal(10,3) NOT NULL,\n"
                          "  `created_at` datetime default NULL,\n"
                          "  `description` varchar(1000) NOT NULL,\n"
                          "  PRIMARY KEY  (`version`)\n"
                          ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n";

const char kScript001[] =
    "CREATE TABLE IF NOT EXISTS `ol_wfmag_category_ext` (\n"
    "  `category_id` int(11) NOT NULL,\n"
    "  `wfmag_id_kategorii_tree` int(11) default NULL,\n"
    "  PRIMARY KEY  (`category_id`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n"
    "\n"
    "CREATE TABLE IF NOT EXISTS `ol_wfmag_product_ext` (\n"
    "  `product_id` int(11) NOT NULL,\n"
    "  `wfmag_indeks_katalogowy` varchar(25) default NULL,\n"
    "  PRIMARY KEY  (`product_id`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n"
    "\n"
    "CREATE TABLE IF NOT EXISTS `ol_wfmag_guard_user_ext` (\n"
    "  `guard_user_id` int(11) NOT NULL,\n"
    "  `wfmag_id_kontrahenta` int(11) default NULL,\n"
    "  PRIMARY KEY  (`guard_user_id`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n"
    "\n"
    "CREATE TABLE IF NOT EXISTS `ol_wfmag_order_ext` (\n"
    "  `order_id` int(11) NOT NULL,\n"
    "  `wfmag_id_zamowienia` int(11) NOT NULL,\n"
    "  PRIMARY KEY  (`order_id`,`wfmag_id_zamowienia`),\n"
    "  KEY (`order_id`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n"
    "\n"
    "insert into `ol_wfmag_historia_wersji`\n"
    "  (`version`, `created_at`, `description`)\n"
    "  values (0.001, current_date, 'Pierwsze zainicjowanie obiektów potrzebnych do działania integratora.');\n";

// The run journal shared by every workstation and the headless runner: one
// row per run, one row per item that failed or was skipped (one row per item
// and kind of run, kept up to date by upserts). InnoDB: two programs write
// the same rows at once.
const char kScript002[] = "CREATE TABLE IF NOT EXISTS `ol_wfmag_run` (\n"
                          "  `id` int(11) NOT NULL auto_increment,\n"
                          "  `kind` varchar(20) NOT NULL,\n"
                          "  `program` varchar(50) NOT NULL,\n"
                          "  `workstation` varchar(100) NOT NULL,\n"
                          "  `started_at` datetime NOT NULL,\n"
                          "  `finished_at` datetime default NULL,\n"
                          "  `outcome` varchar(20) NOT NULL,\n"
                          "  `done_count` int(11) NOT NULL default 0,\n"
                          "  `failed_count` int(11) NOT NULL default 0,\n"
                          "  `summary` varchar(2000) default NULL,\n"
                          "  PRIMARY KEY  (`id`),\n"
                          "  KEY `started_at` (`started_at`)\n"
                          ") ENGINE=InnoDB DEFAULT CHARSET=utf8;\n"
                          "\n"
                          "CREATE TABLE IF NOT EXISTS `ol_wfmag_run_problem` (\n"
                          "  `id` int(11) NOT NULL auto_increment,\n"
                          "  `item_type` varchar(10) NOT NULL,\n"
                          "  `item_id` int(11) NOT NULL,\n"
                          "  `sync_kind` varchar(20) NOT NULL,\n"
                          "  `item_label` varchar(100) default NULL,\n"
                          "  `problem` varchar(10) NOT NULL,\n"
                          "  `reason` text,\n"
                          "  `first_seen` datetime NOT NULL,\n"
                          "  `last_seen` datetime NOT NULL,\n"
                          "  `attempts` int(11) NOT NULL default 1,\n"
                          "  `last_run_id` int(11) default NULL,\n"
                          "  `resolved_at` datetime default NULL,\n"
                          "  `resolved_how` varchar(100) default NULL,\n"
                          "  PRIMARY KEY  (`id`),\n"
                          "  UNIQUE KEY `item` (`item_type`,`item_id`,`sync_kind`),\n"
                          "  KEY `resolved_at` (`resolved_at`)\n"
                          ") ENGINE=InnoDB DEFAULT CHARSET=utf8;\n"
                          "\n"
                          "insert into `ol_wfmag_historia_wersji`\n"
                          "  (`version`, `created_at`, `description`)\n"
                          "  values (0.002, current_date, 'Historia przebiegów synchronizacji i problemów do ponowienia.');\n";

// "0,001": the step's number as the memo writes it.
QString stepLabel(double version)
{
    // Three decimals with a comma: 0.002 gives "0,002".
    return QString::number(version, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

const QList<TSoteMySQLStructStep> &SoteMySQLStructSteps()
{
    // Listed in ascending version order; the upgrade runs them in this order, and later scripts
    // write to the table the first one creates.
    static const QList<TSoteMySQLStructStep> steps{
        {0.000, QString::fromUtf8(kScript000)},
        {0.001, QString::fromUtf8(kScript001)},
        {0.002, QString::fromUtf8(kScript002)},
    };
    return steps;
}

QStringList SplitMySQLScript(const QString &script)
{
    QStringList statements;
    QStringList current;
    // CRLF, CR and LF all count as line ends, so scripts split alike whatever their line endings.
    const QStringList lines = script.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        const QString trimmedEnd = line.trimmed();
        // Blank lines between statements are skipped; blank lines inside a statement are kept.
        if (current.isEmpty() && trimmedEnd.isEmpty())
            continue;
        // A statement ends at a line whose trimmed text ends with ';', and is cut at that line's
        // last ';'. A ';' elsewhere in a line ends nothing. For example, "a;\n\nb\nc;" gives "a"
        // and "b\nc".
        if (trimmedEnd.endsWith(QLatin1Char(';'))) {
            QString last = line;
            last.truncate(last.lastIndexOf(QLatin1Char(';')));
            current.append(last);
            const QString statement = current.join(QLatin1Char('\n')).trimmed();
            if (!statement.isEmpty())
                statements.append(statement);
            current.clear();
        } else {
            current.append(line);
        }
    }
    // Text left after the last ';' becomes a final statement of its own.
    const QString rest = current.join(QLatin1Char('\n')).trimmed();
    if (!rest.isEmpty())
        statements.append(rest);
    return statements;
}

namespace {

// A table that was already there (a step that stopped half-way made it) must
// have the columns the statement declares; anything else is not ours to keep.
bool checkExistingTable(const QSqlDatabase &connection, const QString &statement, QString *error)
{
    static const QRegularExpression create(QStringLiteral("^CREATE TABLE IF NOT EXISTS\\s+`([^`]+)`"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Matches lines that begin with a backquoted name, which are the column definitions. The
    // CREATE line and the KEY lines begin with other text and are not counted.
    static const QRegularExpression column(QStringLiteral("^\\s*`([^`]+)`"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch table = create.match(statement);
    // Statements other than CREATE TABLE IF NOT EXISTS need no check.
    if (!table.hasMatch())
        return true;
    QSqlQuery q(connection);
    q.prepare(QStringLiteral("select column_name from information_schema.columns "
                             "where table_schema = database() and table_name = :t"));
    q.bindValue(QStringLiteral(":t"), table.captured(1));
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    QStringList present;
    // Names are lower-cased on both sides before comparing.
    while (q.next())
        present << q.value(0).toString().toLower();
    for (auto it = column.globalMatch(statement); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!present.contains(name.toLower())) {
            if (error)
                *error = QStringLiteral("Tabela %1 już istnieje, ale nie ma kolumny %2. Usuń ją lub popraw przed ponownym "
                                        "uaktualnieniem.")
                             .arg(table.captured(1), name);
            return false;
        }
    }
    return true;
}

} // namespace

bool RunMySQLScript(const QSqlDatabase &connection, const QString &script, QString *error)
{
    // Each statement gets a fresh query and is checked right after it runs. The first failure
    // stops the script and leaves its error text in error.
    for (const QString &statement : SplitMySQLScript(script)) {
        QSqlQuery q(connection);
        if (!q.exec(statement)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        // Runs after the CREATE, so a table the statement just made always passes; only a table
        // that existed before can lack a column.
        if (!checkExistingTable(connection, statement, error))
            return false;
    }
    return true;
}

QString SoteMySQLStructNewerText(double version)
{
    return QStringLiteral("Struktury danych integratora w bazie mySQL sklepu SOTE są nowsze (wersja %1) niż wymaga ten "
                          "program (wersja %2).\r\nZaktualizuj program.")
        .arg(QString::number(version, 'f', 3), QString::number(kSoteRequiredMySQLStructVersion, 'f', 3));
}

bool SoteMySQLStructIsNewer(double version)
{
    // The 1e-9 margin keeps a stored version equal to the required one from counting as newer
    // because of rounding in the double comparison.
    return version > kSoteRequiredMySQLStructVersion + 1e-9;
}

bool RunSoteMySQLStructUpgrade(const QSqlDatabase &connection, const TSoteMySQLUpgradeReport &report)
{
    const auto memo = [&report](const QString &line) {
        if (report.memo)
            report.memo(line);
    };
    const QList<TSoteMySQLStructStep> &steps = SoteMySQLStructSteps();
    int position = 0;
    const auto advance = [&]() {
        if (report.progress)
            report.progress(position, int(steps.size()));
    };
    // Progress starts at 0 of the step count and advances by one per step, ending at steps.size()
    // even when steps were skipped or not run.
    advance();

    const double start = GetMySQLStructVersion(connection);
    // A newer database stops before any script runs, but the caller still learns the version
    // found.
    if (SoteMySQLStructIsNewer(start)) {
        // Nothing here can bring a newer database to this program's level.
        memo(SoteMySQLStructNewerText(start));
        if (report.currentVersion)
            report.currentVersion(start);
        return false;
    }
    memo(QStringLiteral("Rozpoczęcie procesu aktualizacji struktur."));
    bool ok = true;
    for (const TSoteMySQLStructStep &step : steps) {
        const QString label = stepLabel(step.version);
        // A step runs only while no earlier step has failed and its version is above the start.
        // For example, with a start of 0.001 only 0.002 runs, and the other steps are reported as
        // checked.
        if (ok && start < step.version) {
            memo(QStringLiteral("  Wgrywanie wersji %1.").arg(label));
            QString error;
            if (RunMySQLScript(connection, step.script, &error)) {
                memo(QStringLiteral("  Wersja %1 wgrana pomyślnie.").arg(label));
            } else {
                memo(QStringLiteral("  Błą podczas wgrywania wersji %1: ").arg(label) + error);
                // Once this is false, the remaining steps are not run but are still reported and
                // counted in the progress.
                ok = false;
            }
        } else {
            memo(QStringLiteral("  Wersja %1 sprawdzona.").arg(label));
        }
        ++position;
        advance();
    }
    if (ok)
        memo(QStringLiteral("Proces aktualizacji struktur przebiegł pomyślnie."));
    if (report.currentVersion)
        report.currentVersion(GetMySQLStructVersion(connection));
    return ok;
}
