/*
 * Fits the generic structure-update form to the shop database, passing it the texts, the required
 * version, a reader of the current version and the upgrade run. Each lambda keeps its own copy of
 * the connection handle.
 */
#include "ui/dialogs/TfSOTESQLStructUpdate.h"

#include "core/shop/ShopStructVersion.h"

TfSOTESQLStructUpdate::TfSOTESQLStructUpdate(QWidget *owner, const QSqlDatabase &connection)
    : TStructUpdateForm(
        owner,
        {SoteMySQLStructTexts::dialogCaption(), SoteMySQLStructTexts::backupCheckBox(), SoteMySQLStructTexts::backupMissing()},
        kSoteRequiredMySQLStructVersion, [connection] { return GetMySQLStructVersion(connection); },
        [connection](const RunReport &report) {
            // The form's memo and progress are passed on so the upgrade reports into the form.
            TSoteMySQLUpgradeReport r;
            r.memo = report.memo;
            r.progress = report.progress;
            return RunSoteMySQLStructUpgrade(connection, r);
        })
{
    setObjectName(QStringLiteral("fSOTESQLStructUpdate"));
}
