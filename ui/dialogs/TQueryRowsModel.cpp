/*
 * Copies a query's rows into records so a forward-only result can be shown and read again. Load
 * and Clear reset the model. The field record taken before the first row supplies the columns, and
 * captions kept by upper-case name replace field names in the horizontal header. Display text is
 * trimmed, nulls show blank, and texts longer than 40 characters also appear as a tooltip.
 */
#include "ui/dialogs/TQueryRowsModel.h"

#include <QSqlQuery>

TQueryRowsModel::TQueryRowsModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void TQueryRowsModel::Load(QSqlQuery &query, int maxRows)
{
    beginResetModel();
    m_rows.clear();
    m_truncated = false;
    // The record is taken before next(), so the columns are known even when the query returns no
    // row.
    m_fields = query.record();
    while (query.next()) {
        // The check comes after next(): with maxRows 2 and three rows, the third next() succeeds,
        // sets the flag and stops, so Truncated() is true only when a further row really exists.
        if (maxRows >= 0 && m_rows.size() >= maxRows) {
            m_truncated = true;
            break;
        }
        m_rows.append(query.record());
    }
    endResetModel();
}

void TQueryRowsModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_truncated = false;
    m_fields = QSqlRecord();
    endResetModel();
}

void TQueryRowsModel::SetCaption(const QString &field, const QString &caption)
{
    // A caption may be set before Load; the header looks it up by upper-case name, so "Nazwa" and
    // "NAZWA" share one caption.
    m_captions.insert(field.toUpper(), caption);
    const int column = FieldIndex(field);
    if (column >= 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
}

int TQueryRowsModel::FieldIndex(const QString &field) const
{
    return m_fields.indexOf(field); // case-insensitive
}

QVariant TQueryRowsModel::Value(int row, const QString &field) const
{
    if (row < 0 || row >= m_rows.size())
        return QVariant();
    return m_rows.at(row).value(field);
}

int TQueryRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TQueryRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fields.count();
}

QVariant TQueryRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return QVariant();
    const QVariant v = m_rows.at(index.row()).value(index.column());
    if (role == Qt::ToolTipRole) {
        // Long texts (descriptions, remarks) are read whole in the tooltip.
        const QString text = v.toString();
        return text.size() > 40 ? QVariant(text) : QVariant();
    }
    if (role == Qt::DisplayRole && v.isNull())
        return QVariant();
    return role == Qt::DisplayRole ? QVariant(v.toString().trimmed()) : v;
}

QVariant TQueryRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return QVariant();
    if (section < 0 || section >= m_fields.count())
        return QVariant();
    const QString name = m_fields.fieldName(section);
    return m_captions.value(name.toUpper(), name);
}

Qt::ItemFlags TQueryRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
