#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

// In-memory table of order products that are missing or not linked:
// soteID (shop product id), soteUserId (text), artName ("Nazwa artykułu").
class TMissingArtsTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Row {
        qint64 soteID = 0;
        QString soteUserId;
        QString artName;
    };
    enum Column { ColSoteID, ColSoteUserId, ColArtName, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Append(qint64 soteID, const QString &soteUserId, const QString &artName);
    void Clear();
    const QVector<Row> &Rows() const { return m_rows; }

    static QString FieldName(int column);

    // Set while an order copy of this program is running.
    bool Busy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }

private:
    QVector<Row> m_rows;
    bool m_busy = false;
};
