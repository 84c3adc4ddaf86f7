/*
 * Lets the operator choose one row from a shop query, which must return columns named id and name;
 * only the names are shown. The constructor runs the query, fetches every row, focuses the row
 * whose id matches the one passed in, and enables the choose button only when rows came back.
 * After OK, FocusedId and FocusedName read the current row. A query error is shown and leaves the
 * list empty.
 */
#include "ui/dialogs/TfmySQLItemList.h"

#include "core/engine/TDM.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/DialogButtons.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

const char *const TfmySQLItemList::kFormName = "fmySQLItemList";
// A query in the required shape, with its columns aliased to id and name.
const char *const TfmySQLItemList::kDesignSql = "SELECT id as id, opt_name as name FROM st_order_status;";

TfmySQLItemList::TfmySQLItemList(QWidget *owner, const QSqlDatabase &shop, qint64 focusId, const QString &title,
                                 const QString &sql)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_objects(new QSqlQueryModel(this))
{
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QStringLiteral("Wybierz"));

    cxGrdObjects = new QTableView(this);
    cxGrdObjects->setObjectName(QStringLiteral("cxGrdObjects"));
    cxGrdObjects->setModel(m_objects);
    cxGrdObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrdObjects->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrdObjects->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrdObjects->horizontalHeader()->hide();
    cxGrdObjects->horizontalHeader()->setStretchLastSection(true);
    cxGrdObjects->verticalHeader()->hide();
    cxGrdObjects->verticalHeader()->setDefaultSectionSize(cxGrdObjects->fontMetrics().height() + 8);
    cxGrdObjects->setWordWrap(false);
    connect(cxGrdObjects, &QTableView::doubleClicked, this, &TfmySQLItemList::choose);

    const TDialogButtons footer = MakeDialogButtons(this, QStringLiteral("Wybierz"), QStringLiteral("cxBtnSelect"));
    cxBtnSelect = footer.accept;
    cxBtnCancel = footer.cancel;
    connect(cxBtnSelect, &QPushButton::clicked, this, &TfmySQLItemList::choose);

    QHBoxLayout *buttons = footer.row;
    auto *main = new QVBoxLayout(this);
    main->addWidget(cxGrdObjects, 1);
    main->addLayout(buttons);
    setFixedSize(360, 420);

    // The given title replaces the generic one set above.
    setWindowTitle(title);
    open(shop, sql);
    this->focusId(focusId);
    // With no rows, including after a failed query, the choose button stays disabled.
    cxBtnSelect->setEnabled(m_objects->rowCount() > 0);
}

void TfmySQLItemList::open(const QSqlDatabase &shop, const QString &sql)
{
    m_objects->clear();
    QSqlQuery q(shop);
    QString error;
    if (!q.exec(sql))
        error = TDM::ShopErrorText(q.lastError());
    else if (q.record().indexOf(QStringLiteral("id")) < 0 || q.record().indexOf(QStringLiteral("name")) < 0)
        error = QStringLiteral("Zapytanie listy nie zwraca kolumn id i name.");
    if (!error.isEmpty()) {
        TUI::ShowMessageBox(this, error, MessageBoxStyle::ErrorOk, QStringLiteral("Wystąpił błąd"));
        return;
    }
    m_objects->setQuery(std::move(q));
    // The whole list at once: the focused row may lie beyond the first batch.
    while (m_objects->canFetchMore())
        m_objects->fetchMore();
    const int idColumn = m_objects->record().indexOf(QStringLiteral("id"));
    const int nameColumn = m_objects->record().indexOf(QStringLiteral("name"));
    m_objects->setHeaderData(nameColumn, Qt::Horizontal, QStringLiteral("Nazwa"));
    // Every column but name is hidden, so the id stays in the model for lookup without being
    // displayed.
    for (int c = 0; c < m_objects->columnCount(); ++c)
        cxGrdObjects->setColumnHidden(c, c != nameColumn);
    Q_UNUSED(idColumn)
}

void TfmySQLItemList::focusId(qint64 id)
{
    if (m_objects->rowCount() == 0)
        return;
    const int idColumn = m_objects->record().indexOf(QStringLiteral("id"));
    const int nameColumn = m_objects->record().indexOf(QStringLiteral("name"));
    // Falls back to the first row when no id matches, so the list always has a current row
    // whenever it has rows.
    int row = 0;
    for (int r = 0; r < m_objects->rowCount(); ++r) {
        bool ok = false;
        // ok is tested because a failed conversion returns 0; without it, id 0 would match a cell
        // holding text.
        if (m_objects->index(r, idColumn).data().toLongLong(&ok) == id && ok) {
            row = r;
            break;
        }
    }
    const QModelIndex index = m_objects->index(row, nameColumn);
    cxGrdObjects->setCurrentIndex(index);
    cxGrdObjects->scrollTo(index);
}

QVariant TfmySQLItemList::FocusedId() const
{
    const QModelIndex current = cxGrdObjects->currentIndex();
    if (!current.isValid())
        return QVariant();
    // Returned as the raw variant, keeping the database's type; invalid when no row is current.
    return m_objects->record(current.row()).value(QStringLiteral("id"));
}

QString TfmySQLItemList::FocusedName() const
{
    const QModelIndex current = cxGrdObjects->currentIndex();
    if (!current.isValid())
        return QString();
    return m_objects->record(current.row()).value(QStringLiteral("name")).toString();
}

void TfmySQLItemList::choose()
{
    // Accepts only with a current row, so the getters return a value after OK.
    if (cxGrdObjects->currentIndex().isValid())
        accept();
}
