#pragma once

// Versioned structures of the integrator's own tables in the shop's MySQL
// database: the version query, the two upgrade scripts and the upgrade run. The
// run reports its memo lines and progress through callbacks, so the upgrade
// dialog only displays them.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// The structure version both programs require.
constexpr double kSoteRequiredMySQLStructVersion = 0.002;

// The recorded version: max(version) of ol_wfmag_historia_wersji; 0 when the
// table is empty or the value cannot be read; -1 when the query fails (no table).
double GetMySQLStructVersion(const QSqlDatabase &connection);

// True when a recorded version is exactly the required one.
bool SoteMySQLStructVersionMatches(double version);
// True when a recorded version is above the required one: a later program
// upgraded the database, and this one must be updated (no upgrade helps).
bool SoteMySQLStructIsNewer(double version);
// The message that says so.
QString SoteMySQLStructNewerText(double version);

// One upgrade step: its version and script.
struct TSoteMySQLStructStep {
    double version;
    QString script;
};
// The steps in order: 0.000 (version table), 0.001 (link tables and the version
// row), 0.002 (the run journal).
const QList<TSoteMySQLStructStep> &SoteMySQLStructSteps();

// The statements of a script in order: a statement ends with the line that ends
// with ";" (the terminating ";" is not part of the statement).
QStringList SplitMySQLScript(const QString &script);

// Runs a script's statements one by one; stops at the first failing statement
// and returns false with the server's error text. A table the script creates
// only when missing must, when it was there already, have the declared columns.
bool RunMySQLScript(const QSqlDatabase &connection, const QString &script, QString *error);

struct TSoteMySQLUpgradeReport {
    std::function<void(const QString &line)> memo;           // one memo line
    std::function<void(int position, int maximum)> progress; // progress bar state
    std::function<void(double version)> currentVersion;      // version read after the run
};

// Texts of the start-up check and of the upgrade dialog "TfSOTESQLStructUpdate".
namespace SoteMySQLStructTexts {
inline QString mismatchQuestion()
{
    return QStringLiteral("Wykryto niezgodność struktur danych na serwerze mySQL sklepu SOTE!\r\n"
                          "Przeprowadzić proces uaktualnienia struktur?");
}
inline QString mismatchCaption()
{
    return QStringLiteral("Instalacja");
}
inline QString dialogCaption()
{
    return QStringLiteral("SOTE: uaktualnienie struktur mySQL");
}
inline QString backupCheckBox()
{
    return QStringLiteral("Kopia zapasowa bazy mySQL została wykonana");
}
inline QString backupMissing()
{
    return QStringLiteral("Jeśli wykonałeś kopię zapasową bazy (Backup), zaznacz opcję "
                          "\"Kopia zpasowa bazy mySQL została wykonana\".");
}
inline QString backupCaption()
{
    return QStringLiteral("Backup");
}
} // namespace SoteMySQLStructTexts

// The upgrade run: reads the start version once, runs every step above it (the
// version table only when missing), stops at the first failing step and reports
// the rest as checked. Returns true when every step succeeded. A database newer
// than this program fails the run at once with SoteMySQLStructNewerText.
bool RunSoteMySQLStructUpgrade(const QSqlDatabase &connection, const TSoteMySQLUpgradeReport &report);
