/*
 * Builds the orders page on TFilteredListPage. A Setup describes the toolbar commands, the copied
 * and not-copied filters, the list SQL and its columns, and build creates them. Currency, billing,
 * delivery and status columns show values from TLookupList wrappers over the data module's lists
 * and are sorted by matching subqueries. A side panel holds a tree of the WF-MAG orders linked to
 * the focused order, with their sales and goods-issue documents. rowFocused and listRead refill
 * the tree through RefreshOrderWFMagInfo, which asks the integrator for the WF-MAG ids and runs
 * the tree query on the data module's MSConn connection.
 */
#include "app/client/mainwindow/TOrdersPage.h"

#include "app/client/mainwindow/TfAppMain.h"
#include "app/client/mainwindow/TLookupList.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/erp/SqlRun.h"
#include "ui/common/ProgramIcons.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Shop orders with their copy and contractor marks.
const char *const kOrderList =
    "SELECT\n"
    "  sgu.username\n"
    ", o.id, o.order_delivery_id, o.sf_guard_user_id\n"
    ", o.order_user_data_delivery_id, o.order_user_data_billing_id\n"
    ", o.order_currency_id, o.order_status_id, o.is_confirmed\n"
    ", o.number, o.description, o.opt_total_amount\n"
    ", o.opt_is_payed\n"
    ", o.created_at\n"
    ", o.updated_at\n"
    ", if((select count(owoe.order_id) from ol_wfmag_order_ext owoe where owoe.order_id = o.id and owoe.wfmag_id_zamowienia > 0) > 0, 1, 0) as JestWWFMagu\n"
    ", if(isnull(wgue.wfmag_id_kontrahenta) = 1, 0, 1) as KontrahentJestWWFMagu\n"
    "FROM st_order o\n"
    "LEFT JOIN sf_guard_user sgu on (o.sf_guard_user_id = sgu.id)\n"
    "LEFT JOIN ol_wfmag_guard_user_ext wgue on (o.sf_guard_user_id = wgue.guard_user_id)";

// An order counts as copied when it has an extension row with a positive WF-MAG order id; these
// conditions are the SQL for the two filters.
const char *const kOrderCopiedOnly = "o.id in (select order_id from ol_wfmag_order_ext where wfmag_id_zamowienia > 0)";
const char *const kOrderNotCopiedOnly = "o.id not in (select order_id from ol_wfmag_order_ext where wfmag_id_zamowienia > 0)";

// What the looked-up columns are sorted by.
const char *const kSortCurrency = "(select c.shortcut from st_order_currency c where c.id = o.order_currency_id)";
// Each sort expression reads the same field its lookup column shows, so sorting follows the
// visible text rather than the key id.
const char *const kSortBillingCompany =
    "(select b.company from st_order_user_data_billing b where b.id = o.order_user_data_billing_id)";
const char *const kSortBillingVatNumber =
    "(select b.vat_number from st_order_user_data_billing b where b.id = o.order_user_data_billing_id)";
const char *const kSortBillingSurname =
    "(select b.surname from st_order_user_data_billing b where b.id = o.order_user_data_billing_id)";
const char *const kSortDeliveryName = "(select d.name from st_order_delivery d where d.id = o.order_delivery_id)";
const char *const kSortDeliveryCost = "(select d.cost from st_order_delivery d where d.id = o.order_delivery_id)";
const char *const kSortStatus = "(select s.opt_name from st_order_status s where s.id = o.order_status_id)";

// WF-MAG orders, their sales documents and goods-issue documents; "%zamIds%"
// stands for the validated ids (see ordersWFMagInfoSql).
const char *const kOrdersWFMagInfoTemplate = "select \n"
                                             "\tID = 'ZAM_' + cast(ID_ZAMOWIENIA as varchar(25))\n"
                                             ", PARENT_ID = null\n"
                                             ", NUMER\n"
                                             ", WARTOSC_BRUTTO\n"
                                             ", SYM_WAL = case when isnull(SYM_WAL, '') = '' then 'PLN' else SYM_WAL end\n"
                                             ", STAN_REALIZ \n"
                                             ", DATA = CAST(DATA - 36163 as DateTime)\n"
                                             ", CoTo = 'Zamówienie'\n"
                                             "from dbo.ZAMOWIENIE \n"
                                             "where TYP = 1 and ID_ZAMOWIENIA in (%zamIds%)\n"
                                             "union all\n"
                                             "select distinct\n"
                                             "\tID = 'DH_' + cast(dh.ID_DOKUMENTU_HANDLOWEGO as varchar(25))\n"
                                             ", PARENT_ID = 'ZAM_' + cast(tpz.ID_ZAMOWIENIA as varchar(25))\n"
                                             ", dh.NUMER\n"
                                             ", dh.WARTOSC_BRUTTO\n"
                                             ", SYM_WAL = case when isnull(dh.SYM_WAL, '') = '' then 'PLN' else dh.SYM_WAL end\n"
                                             ", STAN_REALIZ = ''\n"
                                             ", DATA = CAST(dh.DATA_WYSTAWIENIA - 36163 as DateTime)\n"
                                             ", CoTo = 'Dokument handlowy'\n"
                                             "from dbo.DOKUMENT_HANDLOWY dh, dbo.DOKUMENT_MAGAZYNOWY dm\n"
                                             ", dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO pdm, dbo.TABELA_POWIAZAN_ZAMOWIEN tpz\n"
                                             "where\n"
                                             "\t\t\ttpz.ID_POZ_DOK_MAG = pdm.ID_POZ_DOK_MAG\n"
                                             "\tand pdm.ID_DOK_MAGAZYNOWEGO = dm.ID_DOK_MAGAZYNOWEGO\n"
                                             "\tand dm.ID_DOKUMENTU_HANDLOWEGO = dh.ID_DOKUMENTU_HANDLOWEGO\n"
                                             "\tand dh.TYP_DOKUMENTU = 's'\n"
                                             "\tand tpz.ID_ZAMOWIENIA in (%zamIds%)\n"
                                             "union all\n"
                                             "select distinct\n"
                                             "\tID = 'DM_' + cast(dm.ID_DOK_MAGAZYNOWEGO as varchar(25))\n"
                                             ", PARENT_ID = 'DH_' + cast(dm.ID_DOKUMENTU_HANDLOWEGO as varchar(25))\n"
                                             ", dm.NUMER\n"
                                             ", dm.WARTOSC_BRUTTO\n"
                                             ", SYM_WAL = 'PLN'\n"
                                             ", STAN_REALIZ = ''\n"
                                             ", DATA = CAST(dm.DATA - 36163 as DateTime)\n"
                                             ", CoTo = 'Dokument magazynowy'\n"
                                             "from dbo.DOKUMENT_MAGAZYNOWY dm\n"
                                             ", dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO pdm, dbo.TABELA_POWIAZAN_ZAMOWIEN tpz\n"
                                             "where\n"
                                             "\t\t\ttpz.ID_POZ_DOK_MAG = pdm.ID_POZ_DOK_MAG\n"
                                             "\tand pdm.ID_DOK_MAGAZYNOWEGO = dm.ID_DOK_MAGAZYNOWEGO\n"
                                             "\tand dm.RODZAJ_DOKUMENTU = 'WZ'\n"
                                             "\tand tpz.ID_ZAMOWIENIA in (%zamIds%)";

// The template with every "%zamIds%" (any case) replaced by the positive
// integers of a comma-separated list (nothing else of it reaches the
// statement); empty when there are none.
QString ordersWFMagInfoSql(const QString &idList)
{
    // Each comma-separated part is trimmed and parsed on its own, and only the re-formatted number
    // goes into the SQL. " 12, -1,abc,7 " gives "12,7"; "-1" alone gives an empty string, which
    // the caller skips.
    QStringList ids;
    for (const QString &part : idList.split(QLatin1Char(','))) {
        bool ok = false;
        // Accepted ids run from 1 to 2147483647, the largest signed 32-bit value.
        const qlonglong id = part.trimmed().toLongLong(&ok);
        // Lock rows (-1) and anything that is not a WF-MAG id are left out.
        if (ok && id > 0 && id <= 2147483647LL)
            ids << QString::number(id);
    }
    if (ids.isEmpty())
        return QString();
    QString sql = QString::fromUtf8(kOrdersWFMagInfoTemplate);
    // All three "%zamIds%" occurrences, one in each union branch, get the same list.
    sql.replace(QStringLiteral("%zamIds%"), ids.join(QLatin1Char(',')), Qt::CaseInsensitive);
    return sql;
}

} // namespace

TOrdersPage::TOrdersPage(TfAppMain *window)
    : TFilteredListPage(window, "cxTbShtOrders")
{
    // The lookups are created before the columns because lookupCol stores their pointers; each is
    // keyed by the list's "id" field.
    m_currencies = new TLookupList(m_dm->MyQryOrderCurrencyList(), QStringLiteral("id"), this);
    m_deliveries = new TLookupList(m_dm->MyQryOrderDeliveryList(), QStringLiteral("id"), this);
    m_billing = new TLookupList(m_dm->MyQryOrderUserBilingList(), QStringLiteral("id"), this);
    m_statuses = new TLookupList(m_dm->MyQryOrderStatus(), QStringLiteral("id"), this);

    Setup s;
    s.toolBarTitle = QStringLiteral("Zamówienia");
    s.commands = {window->actOrderCopyToWFMag(), window->actOrderShowOnWWW()};
    s.refresh = window->actOrderRefresh();
    s.firstFilter = QStringLiteral("Przepisane");
    s.secondFilter = QStringLiteral("Nieprzepisane");
    s.secondChecked = true;
    s.focusAfterFilter = -1;
    s.splitterName = "OrdersSplitter";
    s.listSql = kOrderList;
    s.firstOnlySql = kOrderCopiedOnly;
    s.secondOnlySql = kOrderNotCopiedOnly;
    // The order here is the grid's default column order. hiddenCol("id") keeps the id field in
    // each row without showing or offering it.
    s.columns = {
        col(QStringLiteral("Przepisane"), "JestWWFMagu", TListColumn::Check, 76),
        col(QStringLiteral("Numer"), "number", TListColumn::Text, 120),
        col(QStringLiteral("Wartość całkowita"), "opt_total_amount", TListColumn::Currency, 110),
        lookupCol(QStringLiteral("Waluta"), "order_currency_id", 60, m_currencies, "shortcut", kSortCurrency),
        col(QStringLiteral("Login"), "username", TListColumn::Text, 160),
        lookupCol(QStringLiteral("Firma"), "order_user_data_billing_id", 180, m_billing, "company", kSortBillingCompany),
        lookupCol(QStringLiteral("NIP"), "order_user_data_billing_id", 110, m_billing, "vat_number", kSortBillingVatNumber),
        lookupCol(QStringLiteral("Nazwisko"), "order_user_data_billing_id", 130, m_billing, "surname", kSortBillingSurname),
        lookupCol(QStringLiteral("Dostawa"), "order_delivery_id", 130, m_deliveries, "name", kSortDeliveryName),
        lookupCol(QStringLiteral("Koszt dostawy"), "order_delivery_id", 90, m_deliveries, "cost", kSortDeliveryCost,
                  TListColumn::Currency),
        col(QStringLiteral("Potwierdzone"), "is_confirmed", TListColumn::Check, 90),
        col(QStringLiteral("Opis"), "description", TListColumn::Text, 160),
        col(QStringLiteral("Zapłacone"), "opt_is_payed", TListColumn::Check, 76),
        col(QStringLiteral("Czas utworzenia"), "created_at", TListColumn::DateTime, 125),
        col(QStringLiteral("Czas modyfikacji"), "updated_at", TListColumn::DateTime, 125),
        col(QStringLiteral("Kontrahent połączony"), "KontrahentJestWWFMagu", TListColumn::Check, 130),
        lookupCol(QStringLiteral("Status"), "order_status_id", 140, m_statuses, "name", kSortStatus),
        hiddenCol("id"),
    };
    s.modelName = "MyQryOrder";
    s.gridName = "cxGrdOrdersDBTV";
    s.panelTitle = QStringLiteral("WF-MAG: Informacje");
    s.panelName = "GrpBoxWFMAGOrderInfo";
    build(s);

    const Qt::Alignment centre = Qt::AlignCenter;
    // Rows become nodes by ID and hang under PARENT_ID. Orders have a null parent and are roots,
    // sales documents hang under "ZAM_" ids, and goods-issue documents hang under "DH_" ids. The
    // last three columns are hidden.
    m_orderInfoModel = new TSqlTreeModel(
        {
            treeCol(QStringLiteral("Numer"), "NUMER", TTreeColumn::Text, 130),
            treeCol(QStringLiteral("Wartość brutto"), "WARTOSC_BRUTTO", TTreeColumn::Currency, 90,
                    Qt::AlignRight | Qt::AlignVCenter),
            treeCol(QStringLiteral("Waluta"), "SYM_WAL", TTreeColumn::Text, 50, centre),
            treeCol(QStringLiteral("Stan"), "STAN_REALIZ", TTreeColumn::Text, 40, centre),
            treeCol(QStringLiteral("Data"), "DATA", TTreeColumn::Date, 80, centre),
            treeCol(QStringLiteral("ID"), "ID", TTreeColumn::Text, 60, centre, true),
            treeCol(QStringLiteral("PARENT_ID"), "PARENT_ID", TTreeColumn::Text, 60, centre, true),
            treeCol(QStringLiteral("CoTo"), "CoTo", TTreeColumn::Text, 60, centre, true),
        },
        QStringLiteral("ID"), QStringLiteral("PARENT_ID"), this);
    m_orderInfoModel->setObjectName(QStringLiteral("MSQryOrdersWFMagInfo"));
    // Picks the icon from the ID prefix: "ZAM_" is an order, "DH_" a sales document, anything else
    // a goods-issue document. The icons are loaded once, on first use.
    m_orderInfoModel->NodeIcon = [](const QSqlRecord &row) {
        static const QIcon order = ProgramIcon(QStringLiteral("document-export")),
                           sale = ProgramIcon(QStringLiteral("document-edit")), issue = ProgramIcon(QStringLiteral("folder"));
        const QString id = row.value(QStringLiteral("ID")).toString();
        return id.startsWith(QLatin1String("ZAM_")) ? order : id.startsWith(QLatin1String("DH_")) ? sale : issue;
    };
    m_orderInfoTree = new QTreeView(panelBox());
    m_orderInfoTree->setObjectName(QStringLiteral("cxDBTreeLstOrdersWFMAGInfo"));
    m_orderInfoTree->setModel(m_orderInfoModel);
    m_orderInfoTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_orderInfoTree->setAlternatingRowColors(true);
    m_orderInfoTree->setUniformRowHeights(true);
    // The last section does not stretch, so the widths set below stay as given.
    m_orderInfoTree->header()->setStretchLastSection(false);
    for (int i = 0; i < m_orderInfoModel->Columns().size(); ++i) {
        m_orderInfoTree->setColumnWidth(i, m_orderInfoModel->Columns()[i].width);
        m_orderInfoTree->setColumnHidden(i, m_orderInfoModel->Columns()[i].hidden);
    }
    panelLayout()->addWidget(m_orderInfoTree);
    setPanelView(m_orderInfoTree);
}

void TOrdersPage::RefreshLookups()
{
    // Reloads the four lists behind the lookup columns. When a list's model resets, its
    // TLookupList drops its index and rebuilds it on the next lookup.
    m_dm->RefreshOrderCurrencyList();
    m_dm->RefreshOrderDeliveryList();
    m_dm->RefreshOrderBillingList();
    m_dm->RefreshOrderStatusList();
}

void TOrdersPage::rowFocused(const QModelIndex &current)
{
    // Only a valid index with a non-negative id refills the panel; other focus changes leave it as
    // it is.
    if (current.isValid()) {
        const qint64 id = m_model->Id(current.row());
        if (id >= 0)
            RefreshOrderWFMagInfo(id);
    }
}

void TOrdersPage::listRead()
{
    // After each reading the panel follows the focused order, and is emptied when SelectedId gives
    // -1.
    const qint64 focused = SelectedId();
    if (focused >= 0)
        RefreshOrderWFMagInfo(focused);
    else
        m_orderInfoModel->Close();
}

void TOrdersPage::RefreshOrderWFMagInfo(qint64 orderId)
{
    // Repaints are held back while the tree is closed, loaded and expanded.
    m_orderInfoTree->setUpdatesEnabled(false);
    // The tree is always emptied first, so an id request that yields no usable ids, or a failed
    // query, leaves it empty.
    m_orderInfoModel->Close();
    QString error;
    const QString ids = m_dm->Integrator()->GetWFMagOrderIds(orderId, &error);
    const QString sql = ordersWFMagInfoSql(ids);
    if (!sql.isEmpty()) {
        // Errors leave the tree empty.
        QSqlQuery q(m_dm->MSConn());
        if (SqlRun::Open(q, sql, {}, &error))
            m_orderInfoModel->Load(q);
        // Drain runs after Load, whatever Open returned.
        SqlRun::Drain(q, &error);
        // Every level is expanded, so each order's sales and goods-issue documents show without
        // clicks.
        m_orderInfoTree->expandAll();
    }
    // Repaints are enabled again on every path, since the only branch surrounds the query.
    m_orderInfoTree->setUpdatesEnabled(true);
}
