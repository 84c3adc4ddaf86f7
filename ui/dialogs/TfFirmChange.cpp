/*
 * Builds a modal firm picker. The firm list query, chosen by operator and onlyConfigured and bound
 * to the shop id, runs once and is fetched in full into a query model. The model is shown through
 * a sorting proxy in a grid where only the name column is visible. Grid layout and window
 * placement are restored from the settings object when it is not null, and saved back in the
 * destructor. OK is enabled only while the grid has a current index, a double-click on a row also
 * accepts, and SelectedFirmId reads the id column of the current row.
 */
#include "ui/dialogs/TfFirmChange.h"

#include "core/erp/TWFMagFirmClass.h"
#include "ui/common/TOBJIni.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Sorting proxy whose row headers stay blank: the row indicator only marks
// the current row.
class TFirmsProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // An empty string for the vertical header's display role blanks the row numbers; other
        // roles and the horizontal header go to the base class.
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return QString();
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

TfFirmChange::TfFirmChange(QWidget *owner, bool onlyConfigured, TOBJIni *uiSettings, int operatorId,
                           const QSqlDatabase &connection, const QString &shopId)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_ini(uiSettings)
{
    setObjectName(QStringLiteral("fFirmChange"));
    setWindowTitle(QStringLiteral(" Wybierz firmę"));
    setModal(true);
    resize(380, 300);

    m_model = new QSqlQueryModel(this);
    m_model->setObjectName(QStringLiteral("msQryFirms"));
    QSqlQuery q(connection);
    // If prepare fails the query is not executed; its error is still picked up below.
    if (q.prepare(FirmQueries::FirmListSql(operatorId, onlyConfigured))) {
        q.bindValue(QStringLiteral(":SHOPID"), shopId);
        q.exec();
    }
    // The text is kept in m_queryError. The model gets the query either way, so a failed query
    // leaves an empty grid.
    if (q.lastError().isValid())
        m_queryError = q.lastError().text();
    m_model->setQuery(std::move(q));
    // Fetching every row up front makes rowCount complete, so the proxy sorts all firms rather
    // than only the first batch.
    while (m_model->canFetchMore())
        m_model->fetchMore();
    m_model->setHeaderData(kColId, Qt::Horizontal, QStringLiteral("ID_FIRMY"));
    m_model->setHeaderData(kColNazwa, Qt::Horizontal, QStringLiteral("Nazwa"));
    m_model->setHeaderData(kColNazwaPelna, Qt::Horizontal, QStringLiteral("Nazwa pełna"));

    m_proxy = new TFirmsProxy(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->setSortLocaleAware(true);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("cxGrdFirms"));
    m_grid->setModel(m_proxy);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSortingEnabled(true);
    m_grid->setAlternatingRowColors(true);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->setVisible(true); // row indicator
    m_grid->verticalHeader()->setMinimumWidth(14);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->horizontalHeader()->setHighlightSections(false);
    // The id stays in the model for SelectedFirmId but is not shown.
    m_grid->setColumnHidden(kColId, true);
    m_grid->setColumnHidden(kColNazwaPelna, true);
    m_grid->sortByColumn(kColNazwa, Qt::AscendingOrder);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("cxBtnOK"));
    m_ok->setDefault(true);
    m_ok->setAutoDefault(true);
    m_cancel = buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cxBtnCancel"));
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            accept();
    });
    // OK only with a firm under the cursor.
    auto updateOk = [this] { m_ok->setEnabled(m_grid->currentIndex().isValid()); };
    // selectionModel belongs to the model set above, so this connection has to follow setModel.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentChanged, this, updateOk);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addWidget(buttons);
    setTabOrder(m_grid, m_ok);
    setTabOrder(m_ok, m_cancel);

    if (m_ini) {
        m_ini->RestoreFormPlacement(this, objectName(), TOBJIni::pfPosition | TOBJIni::pfSize);
        m_ini->RestoreViewLayout(m_grid, objectName());
        // An identifier the operator cannot show, however the layout was stored.
        m_grid->setColumnHidden(kColId, true);
    }
    // After the name sort, row 0 is the alphabetically first firm.
    if (m_proxy->rowCount() > 0)
        m_grid->setCurrentIndex(m_proxy->index(0, kColNazwa));
    // Called explicitly because an empty grid never emits currentChanged, so OK is disabled in
    // that case.
    updateOk();
    m_grid->setFocus();
}

TfFirmChange::~TfFirmChange()
{
    if (m_ini) {
        m_ini->SaveViewLayout(m_grid, objectName());
        m_ini->SaveFormPlacement(this, objectName());
    }
}

int TfFirmChange::SelectedFirmId() const
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid())
        return 0;
    // The proxy row paired with the proxy's id column gives the id of the row the operator sees,
    // whatever the sort. Without a current index the result is 0.
    return m_proxy->index(current.row(), kColId).data().toInt();
}
