/*
 * Fits the generic structure-update form to the SQL Server database. It passes the form the window
 * texts, the required structure version, a reader of the current version and the upgrade run to
 * perform.
 */
#include "ui/dialogs/TfWFMAGSQLStructUpdate.h"

#include "core/erp/MSSQLStructure.h"

TfWFMAGSQLStructUpdate::TfWFMAGSQLStructUpdate(QWidget *owner, const QSqlDatabase &connection)
    : TStructUpdateForm(
        owner,
        {QStringLiteral("WF-Mag: uaktualnienie struktur MS SQL"), QStringLiteral("Kopia zapasowa bazy MS SQL została wykonana"),
         QStringLiteral(
             "Jeśli wykonałeś kopię zapasową bazy (Backup), zaznacz opcję \"Kopia zpasowa bazy MS SQL została wykonana\".")},
        MSSQLStructure::kRequiredVersion, [connection] { return MSSQLStructure::GetMSSQLStructVersion(connection); },
        [connection](const RunReport &report) {
            // The run reports into the form's memo and progress taken from the report.
            MSSQLStructure::UpgradeRun run;
            run.memo = report.memo;
            run.progress = report.progress;
            // QSqlDatabase copies share one connection, so this local handle works on the same
            // connection as the captured one.
            QSqlDatabase db = connection;
            return run.Run(db);
        })
{
    setObjectName(QStringLiteral("fWFMAGSQLStructUpdate"));
}
