/*
 * Keeps one row per warehouse (id, trimmed name, check mark) and exposes the rows as a checkable
 * Qt list. Load replaces all rows. SetCheckedText and CheckedText convert between the setting's
 * comma-joined id text and the marks. setData lets a view toggle a mark through SetChecked, which
 * emits dataChanged only when a mark really changes.
 */
#include "app/config/TWarehouseCheckModel.h"

#include "ui/dialogs/TQueryRowsModel.h"

#include <QStringList>

TWarehouseCheckModel::TWarehouseCheckModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void TWarehouseCheckModel::Load(const TQueryRowsModel &warehouses)
{
    // Every row is replaced, so all marks are lost; views learn of it through the reset.
    beginResetModel();
    m_rows.clear();
    for (int r = 0; r < warehouses.rowCount(); ++r) {
        Row row;
        // A missing or non-numeric field gives id 0.
        row.id = warehouses.Value(r, QStringLiteral("ID_MAGAZYNU")).toInt();
        row.name = warehouses.Value(r, QStringLiteral("NAZWA")).toString().trimmed();
        m_rows.append(row);
    }
    endResetModel();
}

void TWarehouseCheckModel::SetCheckedText(const QString &text)
{
    // For text "1,3" the haystack is ",1,3,": id 3 finds ",3," and is checked, while id 13 does
    // not. Every row is set or cleared, so earlier marks do not survive.
    const QString haystack = QLatin1Char(',') + text + QLatin1Char(',');
    for (int r = 0; r < m_rows.size(); ++r)
        SetChecked(r, haystack.contains(QLatin1Char(',') + QString::number(m_rows.at(r).id) + QLatin1Char(',')));
}

QString TWarehouseCheckModel::CheckedText() const
{
    QStringList ids;
    for (const Row &row : m_rows)
        if (row.checked)
            ids << QString::number(row.id);
    return ids.join(QLatin1Char(','));
}

void TWarehouseCheckModel::SetChecked(int row, bool checked)
{
    // Out-of-range rows and unchanged marks return early, so no signal is emitted for them.
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).checked == checked)
        return;
    m_rows[row].checked = checked;
    const QModelIndex i = index(row);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

int TWarehouseCheckModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TWarehouseCheckModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.name;
    case Qt::CheckStateRole: return row.checked ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole: return QStringLiteral("%1 (id %2)").arg(row.name).arg(row.id);
    default: return QVariant();
    }
}

bool TWarehouseCheckModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Any value other than Qt::Checked, such as Qt::PartiallyChecked, clears the mark.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TWarehouseCheckModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}
