#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVector>

class TQueryRowsModel;

// The warehouses of the firm as a check list for WFMAG_SumujMagazyny: one
// checkable row per warehouse (its NAZWA shown, its ID_MAGAZYNU kept).
class TWarehouseCheckModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TWarehouseCheckModel(QObject *parent = nullptr);

    // One row per row of the warehouse list (fields ID_MAGAZYNU and NAZWA), none checked.
    void Load(const TQueryRowsModel &warehouses);

    // Checks the warehouses named in the setting's text: an id counts when
    // it occurs with a comma on each side in the text with a comma added at
    // each end (so 3 is not found in "13" or "1,3 ").
    void SetCheckedText(const QString &text);
    // The checked ids in list order, joined by "," without spaces ("" for none).
    QString CheckedText() const;

    int Id(int row) const { return m_rows.value(row).id; }
    bool IsChecked(int row) const { return m_rows.value(row).checked; }
    void SetChecked(int row, bool checked);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Row {
        int id = 0;
        QString name;
        bool checked = false;
    };
    QVector<Row> m_rows;
};
