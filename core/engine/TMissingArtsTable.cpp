/*
 * Collects, for one order at a time, the products a check found missing or not linked, and shows
 * them as a flat three-column Qt table (a valid parent has no rows). Append adds one row at the
 * end with both text fields cut to 255 characters; Clear drops all rows with one model reset.
 */
#include "core/engine/TMissingArtsTable.h"

namespace {
// Text fields hold at most 255 characters.
QString field(const QString &text)
{
    // Longer text keeps its first 255 characters; shorter text is unchanged.
    return text.left(255);
}
} // namespace

int TMissingArtsTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TMissingArtsTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TMissingArtsTable::data(const QModelIndex &index, int role) const
{
    // Only display and edit roles return values; a row past the end returns an empty QVariant.
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const Row &r = m_rows[index.row()];
    switch (index.column()) {
    case ColSoteID: return r.soteID;
    case ColSoteUserId: return r.soteUserId;
    case ColArtName: return r.artName;
    default: return QVariant();
    }
}

QString TMissingArtsTable::FieldName(int column)
{
    switch (column) {
    case ColSoteID: return QStringLiteral("soteID");
    case ColSoteUserId: return QStringLiteral("soteUserId");
    case ColArtName: return QStringLiteral("artName");
    default: return QString();
    }
}

QVariant TMissingArtsTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Only the article name has a caption of its own; the other headers show the field names.
    if (section == ColArtName)
        return QStringLiteral("Nazwa artykułu");
    return FieldName(section);
}

void TMissingArtsTable::Append(qint64 soteID, const QString &soteUserId, const QString &artName)
{
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size()));
    m_rows.append(Row{soteID, field(soteUserId), field(artName)});
    endInsertRows();
}

void TMissingArtsTable::Clear()
{
    // An empty table is left as it is, so views get no needless reset.
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}
