// The product and category dialogs: update parameters, the delete and move
// questions, the category dialog and the article picker (the last two over the
// demo WF-MAG database).
#include "tools/screenshots/ShotEnv.h"
#include "tools/screenshots/ShotRegistry.h"

#include "core/engine/TDM.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/settings/TAppConfig.h"
#include "ui/common/TLblTextEdit.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/TfCategoryAddOrEdit.h"
#include "ui/dialogs/TfDlgDeleteArtInventDev.h"
#include "ui/dialogs/TfExportWFMagToSoteParams.h"
#include "ui/dialogs/TfGetInvent.h"
#include "ui/dialogs/TWFMagCategoryTreeModel.h"

#include <QItemSelectionModel>
#include <QSqlQuery>
#include <QTableView>
#include <QTextStream>
#include <QTreeView>

#include <memory>

namespace {

// Finds a category tree node id by exact name inside the configured default warehouse and reads
// only the first matching row; it returns 0 when the query fails or nothing matches, so callers
// then point at node 0.
int nodeIdByName(TDM *dm, const QString &name)
{
    QSqlQuery q(dm->MSConn());
    // Forward-only, as at most one row is read.
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select ID_KATEGORII_TREE from dbo.KATEGORIA_ARTYKULU_TREE where ID_MAGAZYNU = :m and NAZWA = :n"));
    q.bindValue(QStringLiteral(":m"), dm->AppConfig()->WFMAGConfigDB()->DomyslnyMagazyn);
    q.bindValue(QStringLiteral(":n"), name);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

} // namespace

OLNK5_SHOT("product-dialogs")
{
    TUI ui;
    {
        TfExportWFMagToSoteParams dlg(nullptr);
        TSyncSwitches s;
        // Six switches are turned on; the rest keep the values TSyncSwitches gives them.
        s.prices = s.stock = s.setAvailability = true;
        s.productData = s.name = s.description = true;
        dlg.SetSwitches(s);
        ctx.save(&dlg, QStringLiteral("product-export-params"));
    }
    {
        TfDlgDeleteArtInventDev dlg(nullptr);
        // Cleared first so only the lines added below show: the question, then one line per
        // article.
        dlg.ClearText();
        dlg.AddLine(QStringLiteral("Usunąć wymienione poniżej artykuły?"));
        dlg.AddLine(QStringLiteral("Wiertarka udarowa Bosch PSB 500"));
        dlg.AddLine(QStringLiteral("Wkrętarka akumulatorowa Makita DF331"));
        ctx.save(&dlg, QStringLiteral("product-delete-question"));
    }
    {
        TfDlgDeleteArtInventDev dlg(nullptr);
        // The move question reuses the delete dialog with its check box hidden and a title of its
        // own.
        dlg.SetCheckBoxVisible(false);
        dlg.setWindowTitle(QStringLiteral("Przenieś do kategorii"));
        dlg.ClearText();
        dlg.AddLine(QStringLiteral("Przenieść artykuł 'Wiertarka udarowa Bosch PSB 500' do kategorii 'Wiertarki'?"));
        ctx.save(&dlg, QStringLiteral("product-move-question"));
    }

    // The three dialogs above need no database, so they are captured even when the demo firm
    // cannot be opened.
    std::unique_ptr<TDM> dm = ShotEnv::DemoFirm(ctx, QStringLiteral("OLNK5_client"), false);
    if (!dm)
        return;
    {
        TfCategoryAddOrEdit dlg(nullptr, dm.get());
        dlg.setWindowTitle(QStringLiteral("Edycja kategorii"));
        dlg.SetName(QStringLiteral("Wkrętarki"));
        // Node keys are "KAT" followed by the tree id, so a node with id 42 is focused as "KAT42".
        dlg.FocusNodeByKey(QStringLiteral("KAT%1").arg(nodeIdByName(dm.get(), QStringLiteral("Wkrętarki akumulatorowe"))));
        ctx.save(&dlg, QStringLiteral("product-category-dialog"));
    }
    {
        TfGetInvent dlg(nullptr, dm.get());
        dlg.setWindowTitle(QStringLiteral("Wybierz artykuł(y) do dodania"));
        dlg.SetMultiSelect(true);
        // The category is located first, so the rows selected below belong to its article list.
        dlg.LocateCategoryTreeId(nodeIdByName(dm.get(), QStringLiteral("Wiertarki udarowe")));
        QTableView *grid = dlg.cxGrdArtsDBTV;
        // Select with Rows adds whole rows without clearing the earlier selection, so the second
        // and fourth rows end up picked together.
        grid->selectionModel()->select(grid->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid->selectionModel()->select(grid->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ctx.save(&dlg, QStringLiteral("product-article-picker"));
    }
    {
        // Searching the whole catalogue of the warehouse as one types.
        TfGetInvent dlg(nullptr, dm.get());
        dlg.setWindowTitle(QStringLiteral("Wybierz artykuł do połączenia"));
        // Runs a search for the given text before the grab.
        dlg.Search(QStringLiteral("wiertarka"));
        ctx.save(&dlg, QStringLiteral("product-article-search"));
    }
}
