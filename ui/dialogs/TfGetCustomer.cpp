/*
 * Lists one firm's recipient contractors from dbo.kontrahent in a sortable grid and lets the
 * operator pick one. Rows go from the query into TQueryRowsModel, then through TCheckColumnsProxy,
 * which is given the odbiorca and dostawca columns as check columns, and then into the
 * QSortFilterProxyModel that the grid shows. So every grid row is mapped back through both proxies
 * before a value is read from the rows model. The constructor loads the rows, restores the grid
 * layout, and then focuses the row whose NIP matches the given tax number. The select button and a
 * double-click accept only while a row is both current and selected. Window placement and grid
 * layout are saved under kFormName when the dialog is destroyed.
 */
#include "ui/dialogs/TfGetCustomer.h"

#include "core/erp/SqlRun.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FormPlacement.h"
#include "ui/dialogs/TCheckColumnsProxy.h"
#include "ui/dialogs/TQueryRowsModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

// Used both as the dialog's object name and as the settings section for its placement and grid
// layout.
const char *const TfGetCustomer::kFormName = "fGetCustomer";
// The :idFirmy placeholder is bound in load; the constructor appends the recipient condition as a
// further line.
const char *const TfGetCustomer::kSql = "select\r\n"
                                        "  id_kontrahenta\r\n"
                                        ", nazwa\r\n"
                                        ", nazwa_pelna\r\n"
                                        ", nip\r\n"
                                        ", sym_kraju\r\n"
                                        ", kod_pocztowy\r\n"
                                        ", miejscowosc\r\n"
                                        ", ulica_lokal\r\n"
                                        ", odbiorca\r\n"
                                        ", dostawca\r\n"
                                        "from dbo.kontrahent\r\n"
                                        "where id_firmy = :idFirmy";

namespace {

// One grid column: the query field it shows, its caption, and its design width in pixels.
struct Column {
    const char *field;
    const char *caption;
    int width;
};

// The grid's columns in the order shown; id_kontrahenta stays hidden.
const Column kShown[] = {
    {"nazwa", "Nazwa", 150},
    {"nazwa_pelna", "Nazwa pełna", 220},
    {"nip", "NIP", 100},
    {"sym_kraju", "Kraj", 45},
    {"kod_pocztowy", "Kod pocztowy", 100},
    {"miejscowosc", "Miejscowość", 120},
    {"ulica_lokal", "Ulica i lokal", 160},
    {"odbiorca", "Odbiorca", 65},
    {"dostawca", "Dostawca", 65},
};

} // namespace

// The three models form a chain that is fixed here: m_rows feeds m_checks, and m_checks feeds
// m_sorted. Any index taken from the grid belongs to m_sorted and must be mapped through both
// proxies to reach a source row.
TfGetCustomer::TfGetCustomer(QWidget *owner, const QSqlDatabase &msConnection, const QString &firmId, const QString &taxNumber)
    : QDialog(owner)
    , m_conn(msConnection)
    , m_sql(QString::fromUtf8(kSql) + QStringLiteral("\r\nand Odbiorca = 1"))
    , m_rows(new TQueryRowsModel(this))
    , m_checks(new TCheckColumnsProxy(this))
    , m_sorted(new QSortFilterProxyModel(this))
{
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QStringLiteral("Wybierz kontrahenta w WF-MAGU"));
    for (const Column &c : kShown)
        m_rows->SetCaption(QLatin1String(c.field), QString::fromUtf8(c.caption));
    m_checks->setSourceModel(m_rows);
    m_sorted->setSourceModel(m_checks);
    m_sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_sorted->setSortLocaleAware(true);
    // Sorting compares each cell's EditRole data, not the text the check-column proxy displays.
    m_sorted->setSortRole(Qt::EditRole);

    cxGrdCustomersDBTV = new QTableView(this);
    cxGrdCustomersDBTV->setObjectName(QStringLiteral("cxGrdCustomersDBTV"));
    cxGrdCustomersDBTV->setModel(m_sorted);
    cxGrdCustomersDBTV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrdCustomersDBTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrdCustomersDBTV->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrdCustomersDBTV->setAlternatingRowColors(true);
    cxGrdCustomersDBTV->setWordWrap(false);
    cxGrdCustomersDBTV->setShowGrid(true);
    // With no sort section set, enabling sorting on the next line keeps the query's own row order
    // until the operator clicks a header.
    cxGrdCustomersDBTV->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    cxGrdCustomersDBTV->setSortingEnabled(true);
    cxGrdCustomersDBTV->horizontalHeader()->setStretchLastSection(true);
    cxGrdCustomersDBTV->horizontalHeader()->setSectionsMovable(true);
    cxGrdCustomersDBTV->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click on the header opens columnsMenu at the click point, given in header
    // coordinates.
    connect(cxGrdCustomersDBTV->horizontalHeader(), &QWidget::customContextMenuRequested, this, &TfGetCustomer::columnsMenu);
    cxGrdCustomersDBTV->verticalHeader()->setDefaultSectionSize(cxGrdCustomersDBTV->fontMetrics().height() + 8);
    cxGrdCustomersDBTV->verticalHeader()->setMinimumWidth(14);
    connect(cxGrdCustomersDBTV, &QTableView::doubleClicked, this, &TfGetCustomer::choose);

    const TDialogButtons footer = MakeDialogButtons(this, QStringLiteral("Wybierz"), QStringLiteral("cxBtnSelect"));
    cxBtnSelect = footer.accept;
    cxBtnCancel = footer.cancel;
    connect(cxBtnSelect, &QPushButton::clicked, this, &TfGetCustomer::choose);

    QHBoxLayout *buttons = footer.row;
    auto *main = new QVBoxLayout(this);
    main->addWidget(cxGrdCustomersDBTV, 1);
    main->addLayout(buttons);

    // Design size; the stored placement restored next may replace it.
    resize(860, 460);
    const QString section = QLatin1String(kFormName);
    FormPlacement::Restore(this, section, TOBJIni::pfPosition | TOBJIni::pfSize);

    // The grid has no columns until the query fills the model, so the stored view layout can only
    // be applied after load. The tax-number search then runs on the rows as they are shown.
    load(firmId);
    if (TUI::Instance() && TUI::Instance()->Ini())
        TUI::Instance()->Ini()->RestoreViewLayout(cxGrdCustomersDBTV, section);
    focusByTaxNumber(taxNumber);
    cxGrdCustomersDBTV->setFocus();
    // "Wybierz" follows the chosen row.
    auto follow = [this] { cxBtnSelect->setEnabled(FocusedContractorId() > 0); };
    connect(cxGrdCustomersDBTV->selectionModel(), &QItemSelectionModel::currentChanged, this, follow);
    connect(cxGrdCustomersDBTV->selectionModel(), &QItemSelectionModel::selectionChanged, this, follow);
    connect(m_sorted, &QAbstractItemModel::modelReset, this, follow);
    follow();
}

// Saves the grid layout and the window placement under the same section that the constructor
// restored them from.
TfGetCustomer::~TfGetCustomer()
{
    const QString section = QLatin1String(kFormName);
    if (TUI::Instance() && TUI::Instance()->Ini())
        TUI::Instance()->Ini()->SaveViewLayout(cxGrdCustomersDBTV, section);
    FormPlacement::Save(this, section);
}

// The text is trimmed before it is converted: " 12 " binds 12, and "abc" binds -1. If the query
// fails, the model is emptied and an error box is shown, and the columns are left unarranged.
void TfGetCustomer::load(const QString &firmId)
{
    bool numeric = false;
    const int firm = firmId.trimmed().toInt(&numeric);
    QSqlQuery q(m_conn);
    QString error;
    // A firm id that is no number matches no firm.
    if (!SqlRun::Open(q, m_sql, {{QStringLiteral(":idFirmy"), numeric ? firm : -1}}, &error)) {
        m_rows->Clear();
        TUI::ShowMessageBox(this, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        return;
    }
    m_rows->Load(q);
    SqlRun::Drain(q, &error);

    // Only fields the query actually returned become check columns; a missing field is skipped,
    // not passed on as -1.
    QSet<int> checks;
    for (const char *f : {"odbiorca", "dostawca"})
        if (m_rows->FieldIndex(QLatin1String(f)) >= 0)
            checks.insert(m_rows->FieldIndex(QLatin1String(f)));
    m_checks->SetCheckColumns(checks);

    QHeaderView *header = cxGrdCustomersDBTV->horizontalHeader();
    // Every column is hidden first, then each kShown field is unhidden and moved to the next
    // visual slot. For example, nazwa goes to slot 0 and nazwa_pelna to slot 1, while
    // id_kontrahenta stays hidden.
    for (int c = 0; c < m_rows->columnCount(); ++c)
        cxGrdCustomersDBTV->setColumnHidden(c, true);
    int visual = 0;
    for (const Column &col : kShown) {
        const int c = m_rows->FieldIndex(QLatin1String(col.field));
        if (c < 0)
            continue;
        cxGrdCustomersDBTV->setColumnHidden(c, false);
        header->moveSection(header->visualIndex(c), visual++);
        // Never narrower than its caption with the sort mark.
        const QStyle *style = header->style();
        // Caption text width, plus a header margin on each side, plus the sort-mark size, plus 12
        // pixels. The larger of this and the design width wins, so "Kraj" at 45 pixels widens if
        // its caption needs more.
        const int caption = header->fontMetrics().horizontalAdvance(QString::fromUtf8(col.caption))
                            + 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header)
                            + style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 12;
        cxGrdCustomersDBTV->setColumnWidth(c, std::max(col.width, caption));
    }
}

// Keeps only letters and digits, upper-cased, and then strips a leading PL. For example, "pl
// 521-200-90-46" becomes "PL5212009046" and then "5212009046".
QString TfGetCustomer::NipKey(const QString &nip)
{
    QString key;
    for (const QChar c : nip)
        if (c.isLetterOrNumber())
            key += c.toUpper();
    if (key.startsWith(QLatin1String("PL")))
        key.remove(0, 2);
    return key;
}

// The loop walks the proxy's rows so that "first" means first as displayed, and it stops at the
// first exact key. If wanted is "521", a row whose NIP key is "5212009046" is kept as a prefix
// match only when no row equals "521". An empty key skips the loop entirely.
void TfGetCustomer::focusByTaxNumber(const QString &taxNumber)
{
    const QString wanted = NipKey(taxNumber);
    // In the order shown: the same NIP first, else the first one it begins.
    int row = -1, prefixRow = -1;
    for (int r = 0; !wanted.isEmpty() && r < m_sorted->rowCount() && row < 0; ++r) {
        const int source = m_sorted->mapToSource(m_sorted->index(r, 0)).row();
        const QString key = NipKey(m_rows->Value(source, QStringLiteral("nip")).toString());
        if (key == wanted)
            row = source;
        else if (prefixRow < 0 && key.startsWith(wanted))
            prefixRow = source;
    }
    if (row < 0)
        row = prefixRow;
    if (row >= 0) {
        focusRow(row);
        return;
    }
    // No match: nothing chosen. Set explicitly, or the grid would make its
    // first row current when it gets the focus, and only a selected row
    // counts as chosen.
    cxGrdCustomersDBTV->setCurrentIndex(QModelIndex());
    cxGrdCustomersDBTV->clearSelection();
}

// Maps the source row up through both proxies to the nazwa cell, or to column 0 when that field is
// absent. ClearAndSelect with Rows makes the row current and selected, which is what FocusedValue
// requires.
void TfGetCustomer::focusRow(int sourceRow)
{
    int column = m_rows->FieldIndex(QStringLiteral("nazwa"));
    const QModelIndex index = m_sorted->mapFromSource(m_checks->mapFromSource(m_rows->index(sourceRow, std::max(0, column))));
    cxGrdCustomersDBTV->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    cxGrdCustomersDBTV->scrollTo(index);
}

// Scans source rows in query order and focuses the first row whose id_kontrahenta equals the given
// id.
bool TfGetCustomer::FocusContractor(int contractorId)
{
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        if (m_rows->Value(r, QStringLiteral("id_kontrahenta")).toInt() == contractorId) {
            focusRow(r);
            return true;
        }
    }
    return false;
}

// Returns an invalid QVariant unless the current index exists and its row is selected. A current
// but unselected row, such as the one left after clearSelection, counts as no choice.
QVariant TfGetCustomer::FocusedValue(const QString &field) const
{
    const QModelIndex current = cxGrdCustomersDBTV->currentIndex();
    if (!current.isValid() || !cxGrdCustomersDBTV->selectionModel()->isRowSelected(current.row(), current.parent()))
        return QVariant();
    return m_rows->Value(m_checks->mapToSource(m_sorted->mapToSource(current)).row(), field);
}

// A null value or one that is not an integer gives -1, so callers and choose test the result with
// > 0.
int TfGetCustomer::FocusedContractorId() const
{
    const QVariant id = FocusedValue(QStringLiteral("id_kontrahenta"));
    bool ok = false;
    const int value = id.toInt(&ok);
    return !id.isNull() && ok ? value : -1;
}

// A double-click or button press with no chosen row leaves the dialog open.
void TfGetCustomer::choose()
{
    if (FocusedContractorId() > 0)
        accept();
}

// Only kShown fields that the query returned get a menu entry, so the hidden id column cannot be
// shown from here.
void TfGetCustomer::columnsMenu(const QPoint &at)
{
    // Quick customisation: the grid's own columns, shown or hidden.
    QMenu menu(this);
    QHeaderView *header = cxGrdCustomersDBTV->horizontalHeader();
    int visibleCount = 0;
    for (const Column &col : kShown) {
        const int c = m_rows->FieldIndex(QLatin1String(col.field));
        if (c >= 0 && !cxGrdCustomersDBTV->isColumnHidden(c))
            ++visibleCount;
    }
    for (const Column &col : kShown) {
        const int c = m_rows->FieldIndex(QLatin1String(col.field));
        if (c < 0)
            continue;
        QAction *a = menu.addAction(QString::fromUtf8(col.caption));
        a->setCheckable(true);
        a->setChecked(!cxGrdCustomersDBTV->isColumnHidden(c));
        // The last visible column stays.
        a->setEnabled(!(a->isChecked() && visibleCount == 1));
        connect(a, &QAction::toggled, this, [this, c](bool on) { cxGrdCustomersDBTV->setColumnHidden(c, !on); });
    }
    // The header reports the click point in its own coordinates, so it is mapped to screen
    // coordinates before the menu opens. The menu blocks until it closes, and each toggle hides or
    // shows its column at once.
    menu.exec(header->mapToGlobal(at));
}
