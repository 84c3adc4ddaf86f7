#include "ShopStructVersion.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

double GetMySQLStructVersion(const QSqlDatabase &connection)
{
    QSqlQuery q(connection);
    if (!q.exec(QStringLiteral("select max(version) as ver from ol_wfmag_historia_wersji")))
        return -1;
    if (!q.next())
        return 0;
    const QVariant v = q.value(0);
    if (v.isNull())
        return 0;
    bool ok = false;
    const double ver = v.toString().toDouble(&ok);
    return ok ? ver : 0;
}

bool SoteMySQLStructVersionMatches(double version) { return version == kSoteRequiredMySQLStructVersion; }

namespace {

const char kScript000[] =
    "CREATE TABLE  `ol_wfmag_historia_wersji` (\n"
    "  `version` decimal(10,3) NOT NULL,\n"
    "  `created_at` datetime default NULL,\n"
    "  `description` varchar(1000) NOT NULL,\n"
    "  PRIMARY KEY  (`version`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n";

const char kScript001[] =
    "CREATE TABLE  `ol_wfmag_category_ext` (\n"
    "  `category_id` int(11) NOT NULL,\n"
    "  `wfmag_id_kategorii_tree` int(11) default NULL,\n"
    "  PRIMARY KEY  (`category_id`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n"
    "\n"
    "CREATE TABLE  `ol_wfmag_product_ext` (\n"
    "  `product_id` int(11) NOT NULL,\n"
    "  `wfmag_indeks_katalogowy` varchar(25) default NULL,\n"
    "  PRIMARY KEY  (`product_id`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n"
    "\n"
    "CREATE TABLE  `ol_wfmag_guard_user_ext` (\n"
    "  `guard_user_id` int(11) NOT NULL,\n"
    "  `wfmag_id_kontrahenta` int(11) default NULL,\n"
    "  PRIMARY KEY  (`guard_user_id`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n"
    "\n"
    "CREATE TABLE  `ol_wfmag_order_ext` (\n"
    "  `order_id` int(11) NOT NULL,\n"
    "  `wfmag_id_zamowienia` int(11) NOT NULL,\n"
    "  PRIMARY KEY  (`order_id`,`wfmag_id_zamowienia`),\n"
    "  KEY (`order_id`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n"
    "\n"
    "insert into `ol_wfmag_historia_wersji`\n"
    "  (`version`, `created_at`, `description`)\n"
    "  values (0.001, current_date, 'Pierwsze zainicjowanie obiektów potrzebnych do działania integratora.');\n";

// "0,001": the step's number as the memo writes it.
QString stepLabel(double version) { return QString::number(version, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(',')); }

} // namespace

const QList<TSoteMySQLStructStep> &SoteMySQLStructSteps()
{
    static const QList<TSoteMySQLStructStep> steps{
        {0.000, QString::fromUtf8(kScript000)},
        {0.001, QString::fromUtf8(kScript001)},
    };
    return steps;
}

QStringList SplitMySQLScript(const QString &script)
{
    QStringList statements;
    QStringList current;
    const QStringList lines = script.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        const QString trimmedEnd = line.trimmed();
        if (current.isEmpty() && trimmedEnd.isEmpty())
            continue;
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
    const QString rest = current.join(QLatin1Char('\n')).trimmed();
    if (!rest.isEmpty())
        statements.append(rest);
    return statements;
}

bool RunMySQLScript(const QSqlDatabase &connection, const QString &script, QString *error)
{
    for (const QString &statement : SplitMySQLScript(script)) {
        QSqlQuery q(connection);
        if (!q.exec(statement)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
    }
    return true;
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
    advance();

    const double start = GetMySQLStructVersion(connection);
    memo(QStringLiteral("Rozpoczęcie procesu aktualizacji struktur."));
    bool ok = true;
    for (const TSoteMySQLStructStep &step : steps) {
        const QString label = stepLabel(step.version);
        if (ok && start < step.version) {
            memo(QStringLiteral("  Wgrywanie wersji %1.").arg(label));
            QString error;
            if (RunMySQLScript(connection, step.script, &error)) {
                memo(QStringLiteral("  Wersja %1 wgrana pomyślnie.").arg(label));
            } else {
                memo(QStringLiteral("  Błą podczas wgrywania wersji %1: ").arg(label) + error);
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
