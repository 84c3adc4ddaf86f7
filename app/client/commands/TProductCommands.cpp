/*
 * Handles the product and category actions of the main window. It adds, renames and deletes shop
 * categories and links them to ERP category tree nodes. It also exports ERP articles as shop
 * products, links, unlinks and deletes products, handles products dropped on a category, and runs
 * a manual update of linked products. Category and product changes go to the shop through the web
 * API services, link rows go through the integrator, and the window supplies the selection, the
 * wait panel with progress, and the refreshes. Batch commands collect one error line per failed
 * row and show them together in one box at the end.
 */
#include "app/client/commands/TProductCommands.h"

#include "app/client/mainwindow/TfAppMain.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/erp/SqlRun.h"
#include "core/settings/TAppConfig.h"
#include "core/shop/webapi/TSoteSOAP.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/TfCategoryAddOrEdit.h"
#include "ui/dialogs/TfDlgDeleteArtInventDev.h"
#include "ui/dialogs/TfExportWFMagToSoteParams.h"
#include "ui/dialogs/TfGetInvent.h"

#ifdef OLNK5_HAVE_ADMIN_PAGES
#include "ui/browser/TSoteWWW.h"
#else
#include "ui/systembrowser/SystemBrowserPages.h"
#endif

#include <QAction>
#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

namespace {

// Used wherever a command finds no web API service in the data module.
const QString kNoWebApi = QStringLiteral("Brak połączenia z WebAPI sklepu.");

// Error lines of a batch: one per failed row, joined as the list is shown.
void addLine(QString &list, const QString &line, const QString &separator)
{
    // An empty line adds nothing, so rows without an error leave no blank lines. Example: list
    // "A", line "B", separator "\r\n" gives "A\r\nB"; an empty list gives just "B".
    if (line.isEmpty())
        return;
    if (!list.isEmpty())
        list += separator;
    list += line;
}

} // namespace

TProductCommands *InstallProductCommands(TfAppMain *window)
{
    // The window becomes the QObject parent and owns the returned object.
    return new TProductCommands(window);
}

TProductCommands::TProductCommands(TfAppMain *window)
    : QObject(window)
    , m_window(window)
    , m_dm(window->DM())
{
    setObjectName(QStringLiteral("ProductCommands"));
    window->SetExecute(window->actProductsCategoryAdd(), [this] { CategoryAdd(); });
    window->SetExecute(window->actProductsCategoryAddSub(), [this] { CategoryAddSub(); });
    window->SetExecute(window->actProductsCategoryEdit(), [this] { CategoryEdit(); });
    window->SetExecute(window->actProductsCategoryDelete(), [this] { CategoryDelete(); });
    window->SetExecute(window->actProductsCategoryShowOnWWW(), [this] { CategoryShowOnWWW(); });
    window->SetExecute(window->actProductShowOnWWWPanel(), [this] { ProductShowOnWWW(); });
    window->SetExecute(window->actProductsAdd(), [this] { ProductsAdd(); });
    window->SetExecute(window->actProductsLinkToWFMAG(), [this] { ProductsLink(); });
    window->SetExecute(window->actProductsUnlinkWFMAG(), [this] { ProductsUnlink(); });
    window->SetExecute(window->actProductsDelete(), [this] { ProductsDelete(); });
    window->SetExecute(window->actProductsSynchronize(), [this] { ProductsSynchronize(); });
    // The drop is answered once the drag has ended: its questions and the
    // wait panel do not run inside the drag's own event handling.
    window->SetProductDropHandler(
        [this](qint64 target, const QString &name, const QVector<qint64> &, Qt::KeyboardModifiers modifiers) {
            // The single shot uses this as its context, so a queued drop is dropped with the
            // object. target, name and modifiers are captured by value because the handler's
            // arguments are gone by the time it runs. The product id vector is ignored, since the
            // selection is read again from the window.
            QTimer::singleShot(0, this, [this, target, name, modifiers] {
                // A drop that arrives while another command is running is discarded without a
                // message.
                if (!m_window->CommandRunning())
                    m_window->RunCommand([&] { ProductsDropped(target, name, modifiers); });
            });
        });
}

TSoteSOAPProdukt *TProductCommands::productService() const
{
    TSoteServices *api = m_dm->WebApi();
    // Null when the data module has no web API; callers treat that as the no-connection error.
    return api ? api->Products() : nullptr;
}

TSoteSOAPKategoria *TProductCommands::categoryService() const
{
    TSoteServices *api = m_dm->WebApi();
    // Null when there is no web API, and each category command then reports the no-connection
    // text.
    return api ? api->Categories() : nullptr;
}

MessageBoxAnswer TProductCommands::box(const QString &text, MessageBoxStyle style, const QString &caption)
{
    return TUI::ShowMessageBox(m_window, text, style, caption);
}

void TProductCommands::linkError(const QString &error)
{
    if (!error.isEmpty())
        box(QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
}

void TProductCommands::showErrorList(const QString &errors)
{
    if (!errors.isEmpty())
        box(errors, MessageBoxStyle::WarningOk, QStringLiteral("Wystąpiły następujące błędy:"));
}

TProductCommands::DropMode TProductCommands::DropModeFor(qint64 sourceCategoryId, Qt::KeyboardModifiers modifiers)
{
    if (sourceCategoryId < 0)
        return Assign; // from "<Bez kategorii>": never moved, Ctrl or not
    // Example: source 7 with Ctrl gives Copy, source 7 without it gives Move, and source -1 gives
    // Assign whatever keys are held.
    return modifiers.testFlag(Qt::ControlModifier) ? Copy : Move;
}

// ---------------------------------------------------------------- categories

void TProductCommands::CategoryAdd()
{
    categoryAddOrSub(false);
}

void TProductCommands::CategoryAddSub()
{
    categoryAddOrSub(true);
}

void TProductCommands::categoryAddOrSub(bool sub)
{
    TfCategoryAddOrEdit dlg(m_window, m_dm);
    dlg.setWindowTitle(sub ? QStringLiteral("Dodaj podkategorię") : QStringLiteral("Dodaj kategorię"));
    dlg.SetName(QStringLiteral("Nowa kategoria"));
    // The tree picker starts on its no-link node, so the node read below is whatever the operator
    // leaves focused.
    dlg.FocusNoLinkNode();
    if (dlg.exec() != QDialog::Accepted)
        return;
    // A new category beside the focused one (at the top when it has no
    // parent), or below it.
    const qint64 parent = sub ? m_window->SelectedCategoryId() : m_window->SelectedCategoryParentId();
    // The node is read after exec, when the operator's choice is final; it is stored as the new
    // category's link.
    const int node = dlg.FocusedCategoryTreeId();
    QString error;
    // An id of 0 stands for failure, whether from the service or because there is none; error then
    // holds the reason.
    const qint64 id = categoryService() ? categoryService()->CreateCategory(dlg.Name(), QString(), parent, error) : 0;
    if (!categoryService())
        error = kNoWebApi;
    // The category already exists in the shop at this point, so a failed link is only reported and
    // the tree still moves to it.
    if (id > 0) {
        QString linkErr;
        if (!m_dm->Integrator()->LinkCategory(node, id, &linkErr))
            linkError(linkErr);
        m_window->RefreshCategoryTree(id, true);
    } else if (!error.isEmpty()) {
        box(error, MessageBoxStyle::ErrorOk, QStringLiteral("Wystąpił błąd"));
    }
}

void TProductCommands::CategoryEdit()
{
    TfCategoryAddOrEdit dlg(m_window, m_dm);
    dlg.setWindowTitle(QStringLiteral("Edycja kategorii"));
    dlg.SetName(m_window->FocusedCategoryValue(QStringLiteral("cat_name")).toString());
    // An unlinked category looks for KAT0, which no node has: the first node stays.
    dlg.FocusNodeByKey(
        QStringLiteral("KAT%1").arg(m_window->FocusedCategoryValue(QStringLiteral("wfmag_id_kategorii_tree")).toInt()));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The shop id comes from the window's selection, not from the dialog.
    const qint64 id = m_window->SelectedCategoryId();
    const int node = dlg.FocusedCategoryTreeId();
    QString error;
    // A positive result means the rename succeeded; 0 is used when there is no service.
    const qint64 result = categoryService() ? categoryService()->RenameCategory(id, dlg.Name(), error) : 0;
    if (!categoryService())
        error = kNoWebApi;
    QString linkErr;
    if (result > 0) {
        if (!m_dm->Integrator()->LinkCategory(node, id, &linkErr))
            linkError(linkErr);
        m_window->RefreshCategoryTree(id, true);
    } else if (!error.isEmpty()) {
        box(error, MessageBoxStyle::ErrorOk, QStringLiteral("Wystąpił błąd"));
        // The shop may rename and answer with an empty object: the link is
        // stored all the same (the tree is not reloaded).
        if (error == SoteEmptyAnswerText() && !m_dm->Integrator()->LinkCategory(node, id, &linkErr))
            linkError(linkErr);
    }
}

void TProductCommands::CategoryDelete()
{
    if (box(QStringLiteral("Na pewno chcesz usunąć wybraną kategorię?"), MessageBoxStyle::QuestionYesNoDefaultNo,
            QStringLiteral("Usuń kategorię"))
        != MessageBoxAnswer::Yes)
        return;
    // The ids are read after the question. The parent node is kept because the deleted category
    // can no longer be refocused.
    const qint64 id = m_window->SelectedCategoryId();
    const qint64 parentNode = m_window->ParentNodeCategoryId();
    QString error;
    // The && skips the call when there is no service, which leaves removed false and lets the next
    // line set the no-connection error.
    const bool removed = categoryService() && categoryService()->RemoveCategory(id, error);
    if (!categoryService())
        error = kNoWebApi;
    if (removed) {
        QString linkErr;
        // The link row is dropped only after the shop has removed the category.
        if (!m_dm->Integrator()->UnlinkCategory(id, &linkErr))
            linkError(linkErr);
        m_window->RefreshCategoryTree(parentNode, false);
    } else if (!error.isEmpty()) {
        box(error, MessageBoxStyle::ErrorOk, QStringLiteral("Wystąpił błąd"));
    }
}

// ---------------------------------------------------------------- admin pages

void TProductCommands::CategoryShowOnWWW()
{
    // The product is read so that, after the admin page closes, the product list can refocus it.
    const qint64 product = m_window->SelectedProductId();
    const qint64 category = m_window->SelectedCategoryId();
    if (category <= 0)
        return;
#ifdef OLNK5_HAVE_ADMIN_PAGES
    if (!SoteAdminPages)
        return;
    SoteAdminPages->ShowCategory(m_window, category);
    m_window->RefreshCategoryTree(category, false);
    m_window->RefreshProducts(category, product, false);
#else
    // The system browser opens the page beside the program, so there is nothing to refresh.
    Q_UNUSED(product);
    // The system's browser opens the page beside the program: nothing to refresh.
    if (SoteSystemBrowserPages)
        SoteSystemBrowserPages->ShowCategory(m_window, category);
#endif
}

void TProductCommands::ProductShowOnWWW()
{
    const qint64 product = m_window->SelectedProductId();
    const qint64 category = m_window->SelectedCategoryId();
    // The category is needed only to refresh the product list; the command needs a product.
    if (product <= 0)
        return;
#ifdef OLNK5_HAVE_ADMIN_PAGES
    if (!SoteAdminPages)
        return;
    SoteAdminPages->ShowProduct(m_window, product);
    m_window->RefreshProducts(category, product, false);
#else
    Q_UNUSED(category);
    if (SoteSystemBrowserPages)
        SoteSystemBrowserPages->ShowProduct(m_window, product);
#endif
}

// ---------------------------------------------------------------- products

void TProductCommands::ProductsAdd()
{
    // Products are added to the focused category, so without one the picker is never shown.
    const qint64 category = m_window->SelectedCategoryId();
    if (category <= 0)
        return;
    QString errors;
    {
        TfGetInvent picker(m_window, m_dm);
        const QVariant node = m_window->FocusedCategoryValue(QStringLiteral("wfmag_id_kategorii_tree"));
        // A null tree id means the category has no link, and the picker then keeps its own
        // starting place.
        if (!node.isNull())
            picker.LocateCategoryTreeId(node.toInt());
        picker.setWindowTitle(QStringLiteral("Wybierz artykuł(y) do dodania"));
        picker.SetMultiSelect(true);
        if (picker.exec() != QDialog::Accepted)
            return;
        const QVariantList articles = picker.SelectedArticleIds();
        // Price kinds and warehouses that WF-MAG does not have stop the whole
        // command at once, before any product is made.
        TSyncSwitches written;
        // Only prices and stock are switched on, because the export writes both.
        written.prices = written.stock = true;
        if (!m_dm->Integrator()->CheckSyncSettings(written, errors)) {
            showErrorList(errors);
            return;
        }
        m_window->ShowMessagePanel(true, true, QStringLiteral("Proszę czekać trwa dodawanie artykułów..."));
        // The maximum is the number of picked entries, and each one advances the bar, nulls
        // included, so the bar always ends full.
        m_window->SetProgressMax(int(articles.size()));
        // These configured price kinds are bound into the export query for each article.
        const TWFMAGConfig *wf = m_dm->AppConfig()->WFMAGConfigDB();
        qint64 lastAdded = -1;
        int done = 0;
        for (const QVariant &article : articles) {
            // Null entries are skipped but still counted in the progress.
            if (!article.isNull()) {
                // Every row of the article's export query (read whole first:
                // the export itself talks to WF-MAG).
                QVector<QSqlRecord> rows;
                QSqlQuery q(m_dm->MSConn());
                QString error;
                // A failed query adds its error line, and nothing is exported for that article.
                if (SqlRun::Open(q, m_dm->msQryArtsToExportSql(),
                                 {{QStringLiteral(":idCenyDetal"), wf->CenaDetalicza},
                                  {QStringLiteral(":idCenyHurtA"), wf->CenaHurtowaA},
                                  {QStringLiteral(":idCenyHurtB"), wf->CenaHurtowaB},
                                  {QStringLiteral(":idCenyHurtC"), wf->CenaHurtowaC},
                                  {QStringLiteral(":idArtykulu"), article.toInt()}},
                                 &error)) {
                    while (q.next())
                        rows.append(q.record());
                } else {
                    addLine(errors, error, QStringLiteral("\r\n"));
                }
                q.finish();
                for (const QSqlRecord &row : std::as_const(rows)) {
                    // ExportArticleToShop returns the new product id; the last positive one
                    // becomes the focus of the refresh, or -1 when none was made. The same error
                    // string is reused for every row and appended after each export.
                    const qint64 id = m_dm->Integrator()->ExportArticleToShop(row, error, category);
                    if (id > 0)
                        lastAdded = id;
                    addLine(errors, error, QStringLiteral("\r\n"));
                }
            }
            m_window->SetProgressPosition(++done);
        }
        // The producer list is reloaded before the product list, because the new products may
        // reference producers.
        m_dm->RefreshProducerList(); // new producers may have come with the products
        m_window->RefreshProducts(category, lastAdded, false);
        m_window->ShowMessagePanel(false, false, QStringLiteral("..."));
    }
    // The collected errors are shown only after the picker is destroyed and the panel is hidden.
    showErrorList(errors);
}

void TProductCommands::ProductsLink()
{
    const qint64 category = m_window->SelectedCategoryId();
    const qint64 product = m_window->SelectedProductId();
    if (product <= 0)
        return;
    {
        TfGetInvent picker(m_window, m_dm);
        // Unlike ProductsAdd, a null tree id is not checked here; toInt turns it into node 0.
        picker.LocateCategoryTreeId(m_window->FocusedCategoryValue(QStringLiteral("wfmag_id_kategorii_tree")).toInt());
        picker.setWindowTitle(QStringLiteral("Wybierz artykuł do połączenia"));
        picker.SetMultiSelect(false);
        if (picker.exec() == QDialog::Accepted) {
            QString error;
            // LinkProduct gets the picker's FocusedIndeksKatalogowy string and the shop product
            // id. A failure that has text is shown.
            if (!m_dm->Integrator()->LinkProduct(picker.FocusedIndeksKatalogowy(), product, &error))
                linkError(error);
        }
    }
    // The refresh runs whether the picker was accepted or cancelled.
    m_window->RefreshProducts(category, product, false);
}

void TProductCommands::ProductsUnlink()
{
    if (box(QStringLiteral("Na pewno chcesz rozłączyć wybrany artykuł?"), MessageBoxStyle::QuestionYesNoDefaultNo,
            QStringLiteral("Rozłącz"))
        != MessageBoxAnswer::Yes)
        return;
    const qint64 product = m_window->SelectedProductId();
    if (product > 0) {
        // The link row stays, without an index.
        QString error;
        // An empty string is passed in place of an index.
        if (!m_dm->Integrator()->LinkProduct(QString(), product, &error))
            linkError(error);
    }
    m_window->RefreshProducts(m_window->SelectedCategoryId(), product, false);
}

void TProductCommands::ProductsDelete()
{
    // Each pair holds a product id and its opt_name value.
    const QVector<QPair<qint64, QVariant>> rows = m_window->SelectedProducts(QStringLiteral("opt_name"));
    QString errors;
    bool confirmed = false;
    const qint64 category = m_window->SelectedCategoryId();
    {
        TfDlgDeleteArtInventDev dlg(m_window);
        dlg.ClearText();
        // With zero or one row, the question names the focused product rather than the row from
        // the list.
        if (rows.size() < 2) {
            dlg.AddLine(QStringLiteral("Na pewno usunąć artykuł '%1'?")
                            .arg(m_window->FocusedProductValue(QStringLiteral("opt_name")).toString()));
        } else {
            dlg.AddLine(QStringLiteral("Usunąć wymienione poniżej artykuły?"));
            // Rows with a null name are left out of the list but are still deleted below.
            for (const auto &row : rows)
                if (!row.second.isNull())
                    dlg.AddLine(row.second.toString());
        }
        dlg.exec();
        // The dialog's result is compared with the Yes answer's integer value.
        confirmed = dlg.ModalResult() == int(MessageBoxAnswer::Yes);
        if (confirmed) {
            // The dialog's checkbox chooses between removing the products only from the focused
            // category and deleting them from the shop.
            const bool onlyLink = dlg.OnlyCategoryLink();
            m_window->ShowMessagePanel(true, true, QStringLiteral("Proszę czekać trwa usuwanie artykułów..."));
            m_window->SetProgressMax(int(rows.size()));
            int done = 0;
            for (const auto &row : rows) {
                const QString name = row.second.toString();
                QString error;
                // Without a service every row gets its own line, so the box lists each product
                // that was not deleted.
                if (!productService()) {
                    error = kNoWebApi;
                    addLine(errors, QStringLiteral("Nie można usunąć artykułu '%1' [%2].").arg(name, error),
                            QStringLiteral("\r"));
                } else if (onlyLink) {
                    // Removes only the product's membership in the focused category; the product
                    // itself stays in the shop.
                    if (!productService()->UnlinkProductFromCategory(row.first, category, error))
                        addLine(errors,
                                QStringLiteral("Nie można usunąć z wybranej kategorii artykułu '%1' [%2].").arg(name, error),
                                QStringLiteral("\r"));
                } else if (productService()->RemoveProduct(row.first, error)) {
                    // A link row left behind is dropped by the next cleanup.
                    m_dm->Integrator()->UnlinkProduct(row.first);
                } else {
                    addLine(errors, QStringLiteral("Nie można usunąć artykułu '%1' [%2].").arg(name, error),
                            QStringLiteral("\r"));
                }
                m_window->SetProgressPosition(++done);
            }
            m_window->ShowMessagePanel(false, false, QStringLiteral("..."));
        }
    }
    showErrorList(errors);
    // The list is refreshed only after a confirmed delete, with -1 as the product, as in
    // ProductsAdd when nothing was added.
    if (confirmed)
        m_window->RefreshProducts(category, -1, false);
}

void TProductCommands::ProductsDropped(qint64 targetId, const QString &targetName, Qt::KeyboardModifiers modifiers)
{
    // A drop with a non-positive target id is ignored.
    if (targetId <= 0)
        return;
    const qint64 source = m_window->SelectedCategoryId();
    const DropMode mode = DropModeFor(source, modifiers);
    // Assign cannot reach this check, because its source is negative and the target is always
    // positive here.
    if (mode != Assign && source == targetId) {
        // Moving them here would take them out of the very category they
        // were added to; copying here has nothing to add.
        box(QStringLiteral("Wybrane artykuły już są w kategorii '%1'.").arg(targetName), MessageBoxStyle::WarningOk,
            mode == Move ? QStringLiteral("Przenieś do kategorii") : QStringLiteral("Przekopiuj do kategorii"));
        return;
    }
    const QVector<QPair<qint64, QVariant>> rows = m_window->SelectedProducts(QStringLiteral("opt_name"));
    // An empty selection ends the drop with no message.
    if (rows.isEmpty())
        return;

    // These arrays are indexed by mode, so their order, Assign, Copy, Move, must follow the
    // DropMode values.
    static const char *const titles[] = {"Przypisz do kategorii", "Przekopiuj do kategorii", "Przenieś do kategorii"};
    static const char *const manyQuestions[] = {"Przypisać wymienione poniżej artykuły do kategorii '%1'?",
                                                "Przekopiować wymienione poniżej artykuły do kategorii '%1'?",
                                                "Przenieść wymienione poniżej artykuły do kategorii '%1'?"};
    static const char *const oneQuestions[] = {"Przypisać artykuł '%1' do kategorii '%2'?",
                                               "Przekopiować artykuł '%1' do kategorii '%2'?",
                                               "Przenieść artykuł '%1' do kategorii '%2'?"};
    static const char *const waitTexts[] = {"Proszę czekać, trwa przypisywanie artykułów...",
                                            "Proszę czekać, trwa kopiowanie artykułów...",
                                            "Proszę czekać, trwa przenoszenie artykułów..."};

    QString errors;
    bool confirmed = false;
    {
        TfDlgDeleteArtInventDev dlg(m_window);
        // A drop has no option to offer, so the dialog's checkbox is hidden.
        dlg.SetCheckBoxVisible(false);
        dlg.setWindowTitle(QString::fromUtf8(titles[mode]));
        dlg.ClearText();
        // With one row the question names the focused product; with more it lists every non-null
        // name under a general question.
        if (rows.size() >= 2) {
            dlg.AddLine(QString::fromUtf8(manyQuestions[mode]).arg(targetName));
            for (const auto &row : rows)
                if (!row.second.isNull())
                    dlg.AddLine(row.second.toString());
        } else {
            dlg.AddLine(QString::fromUtf8(oneQuestions[mode])
                            .arg(m_window->FocusedProductValue(QStringLiteral("opt_name")).toString(), targetName));
        }
        dlg.exec();
        confirmed = dlg.ModalResult() == int(MessageBoxAnswer::Yes);
        if (confirmed) {
            m_window->ShowMessagePanel(true, true, QString::fromUtf8(waitTexts[mode]));
            m_window->SetProgressMax(int(rows.size()));
            int done = 0;
            for (const auto &row : rows) {
                const QString name = row.second.toString();
                QString rowError, error;
                // Without a service each row fails with the no-connection text, and nothing
                // changes in the shop.
                if (!productService()) {
                    rowError = QStringLiteral("Nie można dodać do wybranej kategorii artykułu '%1' [%2].").arg(name, kNoWebApi);
                } else {
                    // Linking to the target comes first, and every later step for the row runs
                    // only if that link succeeded.
                    if (!productService()->LinkProductToCategory(row.first, targetId, error))
                        rowError = QStringLiteral("Nie można dodać do wybranej kategorii artykułu '%1' [%2].").arg(name, error);
                    // A product the target did not take stays where it was:
                    // neither its main category nor its old place changes.
                    if (rowError.isEmpty() && (mode == Assign || mode == Move)) {
                        // The target becomes the main category; the outcome does not count.
                        QString ignored;
                        // A TSoapError from ModifyProduct is swallowed, so a failed change of the
                        // main category never stops the batch or adds an error line.
                        try {
                            productService()->ModifyProduct(row.first, std::nullopt, std::nullopt, std::nullopt, targetId,
                                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                            std::nullopt, QString(), ignored);
                        } catch (const TSoapError &) {
                        }
                    }
                    // Move removes the product from the source only after the target link worked.
                    // Example: source 4, target 9: link to 9, set 9 as main, then unlink from 4.
                    if (rowError.isEmpty() && mode == Move
                        && !productService()->UnlinkProductFromCategory(row.first, source, error))
                        rowError = QStringLiteral("Nie można usunąć z wybranej kategorii artykułu '%1' [%2].").arg(name, error);
                }
                // A row that fully succeeded has an empty rowError and adds no line.
                addLine(errors, rowError, QStringLiteral("\r"));
                m_window->SetProgressPosition(++done);
            }
            m_window->ShowMessagePanel(false, false, QStringLiteral("..."));
        }
    }
    showErrorList(errors);
    // The source category is refreshed, because moved products have left it.
    if (confirmed)
        m_window->RefreshProducts(source, -1, false);
}

// ---------------------------------------------------------------- manual update

void TProductCommands::ProductsSynchronize()
{
    TSyncSwitches switches;
    bool onlySelected = false;
    {
        TfExportWFMagToSoteParams dlg(m_window);
        dlg.setWindowTitle(QStringLiteral("Ustaw parametry uaktualnienia"));
        // Only selected products can be chosen, and only on the products page with at least one
        // product selected.
        dlg.SetOnlySelectedEnabled(m_window->CurrentPage() == TfAppMain::PageProducts && m_window->SelectedProductCount() > 0);
        const TWFMAGConfig *wf = m_dm->AppConfig()->WFMAGConfigDB();
        TSyncSwitches preset;
        // The dialog starts from the stored settings: a positive sync time turns on prices, stock
        // and product data, and the stored flags set the rest.
        preset.prices = wf->SyncTimePrice > 0;
        preset.stock = wf->SyncTimeStock > 0;
        preset.setAvailability = wf->SyncStockSetAvailability;
        preset.productData = wf->SyncTimeInventData > 0;
        preset.name = wf->bSyncInventDataName;
        preset.code = wf->bSyncInventDataCode;
        preset.description = wf->bSyncInventDataDescription;
        preset.producer = wf->bSyncInventDataProducer;
        dlg.SetSwitches(preset);
        if (dlg.exec() != QDialog::Accepted)
            return;
        switches = dlg.Switches();
        onlySelected = dlg.OnlySelected();
    }
    QApplication::processEvents(); // the dialog's place is painted again

    m_window->ShowMessagePanel(true, false, QStringLiteral("Proszę czekać, trwa uaktualnianie danych w SOTE..."));
    QString error;
    int modified = 0;
    bool ok = false;
    if (onlySelected) {
        QStringList ids;
        // Only positive ids are joined. Example: 5, 0 and 8 give "5,8". If no id is left, ok stays
        // false with no error, so no box appears.
        for (const auto &row : m_window->SelectedProducts(QStringLiteral("id")))
            if (row.first > 0)
                ids << QString::number(row.first);
        if (!ids.isEmpty())
            ok = m_dm->Integrator()->SynchronizeLinkedProducts(switches, m_dm->msQryArtsToExportSql(), error, modified,
                                                               ids.join(QLatin1Char(',')), true,
                                                               QString::fromUtf8(TDM::kArtDataToCompareSql));
    } else {
        // An empty id list asks the integrator to update all linked products.
        ok = m_dm->Integrator()->SynchronizeLinkedProducts(switches, m_dm->msQryArtsToExportSql(), error, modified, QString(),
                                                           true, QString::fromUtf8(TDM::kArtDataToCompareSql));
    }
    // The product list is refreshed after either outcome, with 0 as the product.
    m_window->RefreshProducts(m_window->SelectedCategoryId(), 0, false);
    m_window->ShowMessagePanel(false, false, QStringLiteral("..."));
    // On success the box reports how many products the integrator counted as modified.
    if (ok)
        box(QStringLiteral("Uaktualnienie przebiegło pomyślnie.\r\nZmodyfikowano produktów: %1").arg(modified),
            MessageBoxStyle::InformationOk, QStringLiteral(":-)"));
    else if (!error.isEmpty())
        box(error, MessageBoxStyle::WarningOk, QStringLiteral("Wystąpiły błędy."));
}
