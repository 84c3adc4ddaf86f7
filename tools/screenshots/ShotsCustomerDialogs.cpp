// The customer dialogs: the contractor picker, the new contractor and the
// order's unlinked products (over the demo WF-MAG database).
#include "tools/screenshots/ShotEnv.h"
#include "tools/screenshots/ShotRegistry.h"

#include "core/engine/TDM.h"
#include "core/engine/TMissingArtsTable.h"
#include "core/erp/TWFMagFirmClass.h"
#include "ui/dialogs/TfCustomerAdd.h"
#include "ui/dialogs/TfGetCustomer.h"
#include "ui/dialogs/TfUnattachedInvent.h"

#include <QCheckBox>

OLNK5_SHOT("customer-dialogs")
{
    // If the connection cannot be made, the whole group ends with no files.
    ShotEnv env;
    if (!env.Connect(ctx))
        return;
    TDM *dm = env.DM();
    // The two picker dialogs and the add dialog all take the firm id as text.
    const QString firm = QString::number(dm->WFMagFirm()->FirmId());
    {
        TfGetCustomer dlg(nullptr, dm->MSConn(), firm, QString());
        dlg.FocusContractor(3);
        ctx.save(&dlg, QStringLiteral("customer-picker"));
    }
    {
        // A NIP no contractor has: nothing chosen, "Wybierz" off.
        TfGetCustomer dlg(nullptr, dm->MSConn(), firm, QStringLiteral("PL 999-999-99-99"));
        ctx.save(&dlg, QStringLiteral("customer-picker-no-match"));
    }
    {
        // All address and name fields are filled in up front, so the grab shows a completed form.
        TfCustomerAdd dlg(nullptr, firm, QString(), QStringLiteral("PL"), QStringLiteral("Warszawa"), QStringLiteral("00-950"),
                          QStringLiteral("Długa 12/3"), QStringLiteral("521-000-00-01"), QStringLiteral("Handel-Pol"),
                          QStringLiteral("Handel-Pol"), dm->MSConn());
        // Ticked and then disabled, so the option appears fixed on.
        dlg.cxChkOdbiorca->setChecked(true);
        dlg.cxChkOdbiorca->setEnabled(false);
        ctx.save(&dlg, QStringLiteral("customer-add"));
    }
    {
        // The table is filled in code, so this dialog needs no order in the database; the middle
        // row carries 0 as its first value, unlike the other two.
        TMissingArtsTable missing;
        missing.Append(12, QStringLiteral("X-12"), QStringLiteral("Wiertarka udarowa Bosch PSB 500"));
        missing.Append(0, QStringLiteral("X-15"), QStringLiteral("Szlifierka kątowa [wycofany ze sklepu]"));
        missing.Append(14, QStringLiteral("X-14"), QStringLiteral("Klucz płaski 13 mm"));
        // The dialog gets the engine and a pointer to the local table, which lives until the end
        // of this block.
        TfUnattachedInvent dlg(nullptr, dm, &missing);
        ctx.save(&dlg, QStringLiteral("order-unlinked-products"));
    }
}
