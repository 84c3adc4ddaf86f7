/*
 * A query model whose columns come from TListColumn declarations rather than from the result. Open
 * stores the base SQL, the WHERE condition and the parameters. run composes the statement,
 * executes it through the supplied runner, and maps each declared column to its result field. sort
 * re-runs the query with an ORDER BY built from the column's sort expression. data formats each
 * cell by its column kind, translating through a lookup list where one is set, and mimeData
 * exports the dragged rows' ids as text.
 */
#include "app/client/mainwindow/TSqlListModel.h"

#include "ui/common/ProgramIcons.h"

#include "app/client/mainwindow/TLookupList.h"

#include <QDateTime>
#include <QIcon>
#include <QLocale>
#include <QMimeData>
#include <QSqlError>
#include <QSqlRecord>

const char *const TSqlListModel::kRowIdsMime = "application/x-olnk5-row-ids";

TSqlListModel::TSqlListModel(const QVector<TListColumn> &columns, Runner runner, QObject *parent)
    : QSqlQueryModel(parent)
    , m_columns(columns)
    , m_runner(std::move(runner))
{
}

// The match ignores case and skips lookup columns, so a field shown only through a lookup gives
// -1.
int TSqlListModel::ColumnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0 && !m_columns[i].lookup)
            return i;
    return -1;
}

// Example: base SQL B, where "a = 1", sorted descending on a column with field price and no sort
// expression gives "B\nWHERE a = 1\nORDER BY price DESC".
QString TSqlListModel::statement() const
{
    QString sql = m_baseSql;
    if (!m_where.isEmpty())
        sql += QStringLiteral("\nWHERE ") + m_where;
    // -1 or an out-of-range column adds no ORDER BY.
    if (m_sortColumn >= 0 && m_sortColumn < m_columns.size()) {
        const TListColumn &c = m_columns[m_sortColumn];
        const QString expr = c.sortExpression.isEmpty() ? c.field : c.sortExpression;
        sql += QStringLiteral("\nORDER BY %1 %2")
                   .arg(expr, m_sortOrder == Qt::DescendingOrder ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    }
    return sql;
}

bool TSqlListModel::run(QString *error)
{
    m_statement = statement();
    QSqlQuery q;
    const bool ok = m_runner(q, m_statement, m_params);
    // Both caches are cleared because the field positions can differ in the new result.
    m_fieldIndex.clear();
    m_columnField.clear();
    if (!ok) {
        if (error) {
            const QSqlError e = q.lastError();
            *error = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        }
        // A failed run leaves the model cleared and closed, so data yields nothing.
        clear();
        m_open = false;
        return false;
    }
    setQuery(std::move(q));
    m_open = true;
    const QSqlRecord rec = record();
    for (const TListColumn &c : m_columns)
        m_columnField.append(rec.indexOf(c.field));
    return true;
}

bool TSqlListModel::Open(const QString &baseSql, const QString &where, const SqlParams &params, QString *error)
{
    m_baseSql = baseSql;
    m_where = where;
    m_params = params;
    return run(error);
}

void TSqlListModel::Close()
{
    // A model that is closed and already empty is not reset again.
    if (!m_open && rowCount() == 0)
        return;
    m_open = false;
    clear();
    m_fieldIndex.clear();
    m_columnField.clear();
}

void TSqlListModel::sort(int column, Qt::SortOrder order)
{
    // A column past the declared ones means unsorted.
    if (column >= m_columns.size())
        column = -1;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // A closed model only records the sort; the next Open applies it.
    if (m_open)
        run(nullptr);
}

int TSqlListModel::fieldIndex(const QString &field) const
{
    // Misses are cached too: a lookup made while the model is closed stores -1 until run or Close
    // clears the cache.
    auto it = m_fieldIndex.constFind(field);
    if (it != m_fieldIndex.constEnd())
        return *it;
    const int idx = m_open ? record().indexOf(field) : -1;
    m_fieldIndex.insert(field, idx);
    return idx;
}

QVariant TSqlListModel::rawValue(int row, int fieldIdx) const
{
    if (fieldIdx < 0 || row < 0 || row >= rowCount())
        return QVariant();
    // The result field index is used as the column of the base model, bypassing the
    // declared-column mapping. Only rows already fetched are reachable.
    return QSqlQueryModel::data(createIndex(row, fieldIdx), Qt::DisplayRole);
}

QVariant TSqlListModel::Value(int row, const QString &field) const
{
    return rawValue(row, fieldIndex(field));
}

qint64 TSqlListModel::Id(int row) const
{
    const QVariant v = Value(row, QStringLiteral("id"));
    bool ok = false;
    const qint64 id = v.toLongLong(&ok);
    // A null or non-numeric id gives -1.
    return v.isNull() || !ok ? -1 : id;
}

int TSqlListModel::RowOfId(qint64 id)
{
    const int idIdx = fieldIndex(QStringLiteral("id"));
    if (!m_open || idIdx < 0)
        return -1;
    // The rows the grid has not asked for yet are read from the result
    // itself; the grid is then told about the rows up to the one found.
    QSqlQuery q = query();
    int found = -1;
    // Scans the result row by row from the start until an id matches; a null id never matches.
    for (int i = 0; q.seek(i); ++i) {
        if (q.value(idIdx).toLongLong() == id && !q.value(idIdx).isNull()) {
            found = i;
            break;
        }
    }
    // Example: if row 300 matches while 256 rows are fetched, fetchMore repeats until rowCount
    // passes 300.
    while (found >= rowCount() && canFetchMore())
        fetchMore();
    return found < rowCount() ? found : -1;
}

int TSqlListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

Qt::ItemFlags TSqlListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QVariant TSqlListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_columns.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_columns[section].caption;
        if (role == Qt::ToolTipRole)
            return m_columns[section].caption;
        return QVariant();
    }
    return QVariant();
}

QVariant TSqlListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size() || index.row() >= rowCount())
        return QVariant();
    const TListColumn &c = m_columns[index.column()];
    // The mapping is empty while the model is closed, so every column reads -1.
    const int fieldIdx = index.column() < m_columnField.size() ? m_columnField[index.column()] : -1;
    QVariant v = rawValue(index.row(), fieldIdx);
    if (c.lookup)
        v = c.lookup->Value(v, c.lookupField);

    switch (role) {
    case Qt::DisplayRole:
        if (v.isNull())
            return QVariant();
        switch (c.kind) {
        case TListColumn::Check:
        // Check and Link columns draw no text.
        case TListColumn::Link: return QVariant();
        case TListColumn::Integer: return QLocale().toString(v.toLongLong());
        case TListColumn::Currency: return QLocale().toString(v.toDouble(), 'f', 2);
        case TListColumn::DateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        case TListColumn::Date: return v.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        case TListColumn::Text: break;
        }
        return v.toString();
    case Qt::EditRole: return v;
    case Qt::CheckStateRole:
        if (c.kind == TListColumn::Check)
            return v.toInt() == 1 ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::DecorationRole:
        if (c.kind == TListColumn::Link) {
            static const QIcon linked = ProgramIcon(QStringLiteral("emblem-checked"));
            static const QIcon unlinked = ProgramIcon(QStringLiteral("emblem-unavailable"));
            // 57 shows the linked icon and any other value the unlinked one. TProductsPage's
            // IconId is 57 when an article index is present.
            return v.toInt() == 57 ? linked : unlinked;
        }
        return QVariant();
    case Qt::ToolTipRole:
        if (c.kind == TListColumn::Link)
            return v.toInt() == 57 ? c.linkedText : c.unlinkedText;
        if (c.kind == TListColumn::Check)
            return v.isNull() ? QVariant() : QVariant(v.toInt() == 1 ? QStringLiteral("Tak") : QStringLiteral("Nie"));
        return QVariant();
    case Qt::TextAlignmentRole:
        switch (c.kind) {
        case TListColumn::Integer:
        case TListColumn::Currency: return int(Qt::AlignRight | Qt::AlignVCenter);
        case TListColumn::Check:
        case TListColumn::Link: return int(Qt::AlignCenter);
        default: return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default: return QVariant();
    }
}

QStringList TSqlListModel::mimeTypes() const
{
    return {QString::fromLatin1(kRowIdsMime)};
}

QMimeData *TSqlListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &i : indexes)
        if (i.isValid() && !rows.contains(i.row()))
            rows.append(i.row());
    // Duplicates are removed because every selected cell of a row arrives separately, and the rows
    // are sorted so the ids come out in grid order.
    std::sort(rows.begin(), rows.end());
    QByteArray ids;
    for (int r : rows)
        ids += QByteArray::number(Id(r)) + '\n';
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kRowIdsMime), ids);
    return mime;
}
