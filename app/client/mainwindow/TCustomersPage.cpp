/*
 * Builds the customer page on the generic filtered list page. A Setup passes it the actions, the
 * two filter boxes, the SQL texts and the column layout. An empty-list hint is then laid over the
 * grid, and a read-only record panel shows the linked WF-MAG contractor. Focusing a row or
 * finishing a list read calls ShowLinkedWFMagCustomer, which queries the WF-MAG connection for the
 * focused row's contractor id. When that contractor no longer exists, the link is cleared through
 * the integrator and the list is refreshed, keeping the selected account.
 */
#include "app/client/mainwindow/TCustomersPage.h"

#include "app/client/mainwindow/TEmptyListHint.h"
#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/TGridDelegate.h"
#include "app/client/mainwindow/TRecordPanelModel.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/erp/SqlRun.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Shop accounts with their default billing data and the contractor link.
const char *const kCustList =
    "SELECT \n"
    "  gu.id\n"
    ", gu.username\n"
    ", gu.is_active\n"
    ", gu.is_confirm\n"
    ", wgue.wfmag_id_kontrahenta\n"
    ", ud.name, ud.surname\n"
    ", ud.company\n"
    ", ud.vat_number\n"
    ", ud.crypt\n"
    ", if(isnull(wgue.wfmag_id_kontrahenta) = 1, 58, 57) as IconId\n"
    ", ud.id as profile_id\n"
    "FROM sf_guard_user gu\n"
    "LEFT JOIN ol_wfmag_guard_user_ext wgue on (gu.id = wgue.guard_user_id)\n"
    "INNER JOIN st_user_data ud on (gu.id = ud.sf_guard_user_id and ud.is_default = 1 and ud.is_billing = 1)";

const char *const kCustLinkedOnly = "ifnull(wgue.wfmag_id_kontrahenta, 0) > 0";
const char *const kCustUnlinkedOnly = "ifnull(wgue.wfmag_id_kontrahenta, 0) = 0";

// The linked WF-MAG contractor (binds :idKontrahenta).
const char *const kLnkCustomer = "select\n"
                                 "\tk.ID_KONTRAHENTA, k.NAZWA, k.NAZWA_PELNA, k.ODBIORCA, k.DOSTAWCA, k.NIP\n"
                                 "--\t, k.KOD_KONTRAHENTA\n"
                                 ", k.KOD_POCZTOWY, k.MIEJSCOWOSC, k.ULICA_LOKAL, k.WOJEWODZTWO, k.UWAGI\n"
                                 "from dbo.KONTRAHENT k\n"
                                 "where k.ID_KONTRAHENTA = :idKontrahenta";

} // namespace

TCustomersPage::TCustomersPage(TfAppMain *window)
    : TFilteredListPage(window, "cxTbShtCustomers")
{
    // All page specifics go into this Setup and are handed to build() at once. Only the
    // "Połączeni" box starts ticked.
    Setup s;
    s.toolBarTitle = QStringLiteral("Kontrahenci");
    s.commands = {window->actCustomerLink(), window->actCustomerUnLink(), window->actCustomerAddToWFMAG(),
                  window->actCustomerShowOnWWW()};
    s.compactCommands = {window->actCustomerLink(), window->actCustomerUnLink()};
    s.refresh = window->actCustomerRefresh();
    s.firstFilter = QStringLiteral("Połączeni");
    s.secondFilter = QStringLiteral("Niepołączeni");
    s.firstChecked = true;
    s.focusAfterFilter = 0;
    s.splitterName = "CustomersSplitter";
    s.listSql = kCustList;
    // The linked condition goes with the first box and the unlinked condition with the second.
    s.firstOnlySql = kCustLinkedOnly;
    s.secondOnlySql = kCustUnlinkedOnly;
    // The hidden columns stay in the model for lookups; for example, SelectedProfileId reads
    // profile_id.
    s.columns = {
        linkCol(QStringLiteral("Połączony"), QStringLiteral("Niepołączony")),
        col(QStringLiteral("Firma"), "company", TListColumn::Text, 220),
        col(QStringLiteral("NIP"), "vat_number", TListColumn::Text, 110),
        col(QStringLiteral("Login"), "username", TListColumn::Text, 180),
        col(QStringLiteral("Aktywny"), "is_active", TListColumn::Check, 64),
        col(QStringLiteral("Potwierdzony"), "is_confirm", TListColumn::Check, 90),
        col(QStringLiteral("Kod w WF-Magu"), "wfmag_id_kontrahenta", TListColumn::Integer, 100),
        col(QStringLiteral("Imię"), "name", TListColumn::Text, 110),
        col(QStringLiteral("Nazwisko"), "surname", TListColumn::Text, 140),
        hiddenCol("id"),
        hiddenCol("crypt"),
        hiddenCol("profile_id"),
    };
    s.modelName = "MyQryCustList";
    s.gridName = "cxGrdCustomersDBTV";
    s.panelTitle = QStringLiteral("WF-MAG: kontrahent powiązany");
    s.panelName = "GrpBoxWFMAGCustomer";
    build(s);
    // Created after build(), because the hint connects to the grid's model in its constructor, and
    // that model must already be set.
    m_hint = new TEmptyListHint(m_grid);

    using PRow = TRecordPanelModel::Row;
    // Each panel row gives a label, a field of the contractor query, a kind and sub-rows. Group
    // rows have no field and only hold their sub-rows.
    m_lnkCustomerModel = new TRecordPanelModel(
        {
            {QStringLiteral("Nazwa"), QStringLiteral("NAZWA"), PRow::Text, {}},
            {QStringLiteral("Nazwa pełna"), QStringLiteral("NAZWA_PELNA"), PRow::Text, {}},
            {QStringLiteral("NIP"), QStringLiteral("NIP"), PRow::Text, {}},
            {QStringLiteral("Adres"),
             QString(),
             PRow::Group,
             {{QStringLiteral("Ulica i lokal"), QStringLiteral("ULICA_LOKAL"), PRow::Text, {}},
              {QStringLiteral("Kod pocztowy"), QStringLiteral("KOD_POCZTOWY"), PRow::Text, {}},
              {QStringLiteral("Miejscowość"), QStringLiteral("MIEJSCOWOSC"), PRow::Text, {}},
              {QStringLiteral("Województwo"), QStringLiteral("WOJEWODZTWO"), PRow::Text, {}}}},
            {QStringLiteral("Rodzaj"),
             QString(),
             PRow::Group,
             {{QStringLiteral("Odbiorca"), QStringLiteral("ODBIORCA"), PRow::Check, {}},
              {QStringLiteral("Dostawca"), QStringLiteral("DOSTAWCA"), PRow::Check, {}}}},
            {QStringLiteral("Uwagi"), QStringLiteral("UWAGI"), PRow::Memo, {}},
        },
        this);
    m_lnkCustomerModel->setObjectName(QStringLiteral("msQryLnkCustomer"));
    m_customerPanel = new QTreeView(panelBox());
    m_customerPanel->setObjectName(QStringLiteral("cxDBGrdWFMAGCustomer"));
    m_customerPanel->setModel(m_lnkCustomerModel);
    m_customerPanel->setItemDelegate(new TGridDelegate(m_customerPanel));
    // The panel is read-only and has no expanders. Its groups stay open only through expandAll,
    // which is called again after each reload and layout load.
    m_customerPanel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_customerPanel->setSelectionMode(QAbstractItemView::NoSelection);
    m_customerPanel->setAlternatingRowColors(true);
    m_customerPanel->setRootIsDecorated(false);
    m_customerPanel->setItemsExpandable(false);
    m_customerPanel->setWordWrap(true);
    m_customerPanel->setHeaderHidden(true);
    m_customerPanel->setIndentation(10);
    m_customerPanel->setColumnWidth(0, 110);
    m_customerPanel->header()->setStretchLastSection(true);
    m_customerPanel->expandAll();
    panelLayout()->addWidget(m_customerPanel);
    setPanelView(m_customerPanel);
}

qint64 TCustomersPage::SelectedProfileId() const
{
    const QVariant v = FocusedValue(QStringLiteral("profile_id"));
    // A null profile id, such as when no row is focused, becomes -1.
    return v.isNull() ? -1 : v.toLongLong();
}

void TCustomersPage::rowFocused(const QModelIndex &)
{
    ShowLinkedWFMagCustomer();
}

void TCustomersPage::listRead()
{
    updateHint();
    // The panel follows the row focused by the refresh.
    ShowLinkedWFMagCustomer();
}

void TCustomersPage::updateHint()
{
    // An empty grid says what the filters leave out (on a first run only
    // "Połączeni" is ticked, and nothing is linked yet).
    const bool linked = m_first->isChecked(), unlinked = m_second->isChecked();
    // The hint appears only while the grid has no rows. The checks run in order: no box ticked;
    // then a failed read, which shows no hint over the reported error; then one box ticked; then
    // both.
    QString hint;
    if (!linked && !unlinked)
        hint = QStringLiteral("Żaden filtr nie jest zaznaczony, więc lista jest pusta.\n"
                              "Zaznacz „Połączeni” lub „Niepołączeni” na pasku powyżej.");
    else if (!m_model->IsOpen())
        hint = QString(); // the list could not be read: its error was shown
    else if (!unlinked)
        hint = QStringLiteral("Brak kontrahentów połączonych z WF-Magiem.\n"
                              "Filtr ukrywa kontrahentów niepołączonych: zaznacz „Niepołączeni”, aby ich zobaczyć.");
    else if (!linked)
        hint = QStringLiteral("Brak kontrahentów niepołączonych z WF-Magiem.\n"
                              "Filtr ukrywa kontrahentów połączonych: zaznacz „Połączeni”, aby ich zobaczyć.");
    else
        hint = QStringLiteral("Sklep nie ma jeszcze kontrahentów z domyślnymi danymi do faktury.");
    m_hint->SetHint(hint);
}

void TCustomersPage::ShowLinkedWFMagCustomer()
{
    // Repaints are held off while the panel is cleared and refilled, so it does not flash empty in
    // between.
    m_customerPanel->setUpdatesEnabled(false);
    m_lnkCustomerModel->Clear();
    bool unlinked = false;
    const int row = focusedRow();
    // Without an open model, any rows or a focused row, the panel stays cleared.
    if (m_model->IsOpen() && m_model->rowCount() > 0 && row >= 0) {
        const QVariant contractor = m_model->Value(row, QStringLiteral("wfmag_id_kontrahenta"));
        bool ok = false;
        const int contractorId = contractor.toInt(&ok);
        // A null contractor id, as on unlinked accounts, or a value that is not an integer, runs
        // no query.
        if (!IsEmptyValue(contractor) && ok) {
            QSqlQuery q(m_dm->MSConn());
            QString error;
            if (SqlRun::Open(q, QString::fromUtf8(kLnkCustomer), {{QStringLiteral(":idKontrahenta"), contractorId}}, &error)) {
                // The first row fills the panel, and Drain reads whatever the statement still
                // returns.
                if (q.next()) {
                    m_lnkCustomerModel->SetRecord(q.record());
                    SqlRun::Drain(q, &error);
                } else if (q.lastError().type() == QSqlError::NoError) {
                    SqlRun::Drain(q, &error);
                    // The contractor is gone from WF-MAG: the customer loses the link.
                    QString linkError;
                    // The link is cleared only if draining reported no error. If LinkCustomer
                    // fails, unlinked stays false and no refresh follows.
                    if (error.isEmpty() && m_dm->Integrator()->LinkCustomer(-1, m_model->Id(row), &linkError))
                        unlinked = true;
                }
            }
        }
    }
    m_customerPanel->expandAll();
    m_customerPanel->setUpdatesEnabled(true);
    // The refresh runs after the panel repaints again and after the query is finished. It re-reads
    // the list with the same account selected, so the grid shows the cleared link.
    if (unlinked)
        Refresh(SelectedId(), false);
}

void TCustomersPage::LoadLayout(TOBJIni *ini, const QString &section)
{
    TFilteredListPage::LoadLayout(ini, section);
    // Re-opens the group rows after the base class restores the layout, since the user cannot
    // expand them.
    m_customerPanel->expandAll();
}
