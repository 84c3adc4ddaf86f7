/*
 * Lets a labelled combo box show one model column while it reports another column's value for the
 * current row. KeyValue reads that value and SetKeyValue chooses a row by it.
 */
#include "ui/common/TLblDBLookupComboBox.h"

#include <QAbstractItemModel>

TLblDBLookupComboBox::TLblDBLookupComboBox(QWidget *parent)
    : TLabelledEdit<QComboBox>(parent)
{
    setEditable(false);
    // Also fires for index -1, and then carries an invalid key.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit KeyValueChanged(KeyValue()); });
}

void TLblDBLookupComboBox::SetLookup(QAbstractItemModel *model, int keyColumn, int listColumn)
{
    // Set before setModel, so any change signal that setModel raises already reads the new key
    // column.
    m_keyColumn = keyColumn;
    setModel(model);
    setModelColumn(listColumn);
    setCurrentIndex(-1);
}

QVariant TLblDBLookupComboBox::KeyValue() const
{
    const int row = currentIndex();
    if (row < 0 || !model())
        return QVariant();
    return model()->index(row, m_keyColumn, rootModelIndex()).data(Qt::EditRole);
}

bool TLblDBLookupComboBox::SetKeyValue(const QVariant &key)
{
    QAbstractItemModel *m = model();
    if (m && !key.isNull()) {
        for (int row = 0; row < m->rowCount(rootModelIndex()); ++row) {
            const QVariant value = m->index(row, m_keyColumn, rootModelIndex()).data(Qt::EditRole);
            // Keys are compared as strings, so a key of 5 matches a stored "5". The first matching
            // row wins.
            if (!value.isNull() && value.toString() == key.toString()) {
                setCurrentIndex(row);
                return true;
            }
        }
    }
    setCurrentIndex(-1);
    return false;
}
