#pragma once

#include "ui/common/TLabelledEdit.h"

#include <QComboBox>
#include <QVariant>

class QAbstractItemModel;

// A lookup combo box with its caption label: lists one column of a model (a
// query's rows) and stands for the key column's value of the chosen row.
class TLblDBLookupComboBox : public TLabelledEdit<QComboBox>
{
    Q_OBJECT
public:
    explicit TLblDBLookupComboBox(QWidget *parent = nullptr);

    // The rows to choose from; keyColumn holds the value, listColumn the text shown.
    void SetLookup(QAbstractItemModel *model, int keyColumn, int listColumn);
    int KeyColumn() const { return m_keyColumn; }

    // The chosen row's key; an invalid value when no row is chosen.
    QVariant KeyValue() const;
    // Chooses the row with this key; no row (and false) when none has it.
    bool SetKeyValue(const QVariant &key);

signals:
    void KeyValueChanged(const QVariant &key);

private:
    int m_keyColumn = 0;
};
