#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// The integrator's own objects in the WF-MAG database, created and upgraded by
// numbered scripts; the highest row of OLNK5_tHistoriaWersji is the version.
namespace MSSQLStructure {

constexpr double kRequiredVersion = 0.004;

// max(wersja) of the history; 0 when empty or unreadable; -1 when the query
// fails (the table is missing).
double GetMSSQLStructVersion(const QSqlDatabase &connection);

// The start-up check passes only on exact equality with the required version.
inline bool VersionMatches(double version)
{
    return version == kRequiredVersion;
}

// A version above the required one: a later program upgraded the database and
// this one must be updated; no upgrade run can help, and the start-up stops.
inline bool IsNewerThanProgram(double version)
{
    return version > kRequiredVersion + 1e-9;
}
QString NewerDatabaseText(double version);

// The start-up question (the configurator asks without the "!").
QString MismatchQuestion(bool configurator);

// The script of one step (0 .. 4 for 0.000 .. 0.004) and its batches, split at
// lines "go" (any letter case).
QString Script(int step);
QStringList SplitBatches(const QString &script);

// One upgrade run: memo lines and progress as the upgrade dialog shows them.
class UpgradeRun
{
public:
    std::function<void(const QString &)> memo;
    std::function<void(int position, int maximum)> progress;

    // Runs the missing steps in order; true when all went well. A failed batch
    // stops its script; the script's open transaction is rolled back before the
    // connection is used again, and later steps are reported as checked. A
    // database newer than this program fails the run at once (NewerDatabaseText).
    bool Run(QSqlDatabase &connection);

    static constexpr int kSteps = 5;
    static QString StepNumber(int step); // "0,001"

private:
    bool runScript(QSqlDatabase &connection, int step, QString *error);
    void line(const QString &text);
};

} // namespace MSSQLStructure
