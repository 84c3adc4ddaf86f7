#pragma once

#include <QHash>
#include <QObject>
#include <QSqlRecord>
#include <QVariant>

class QSqlQueryModel;

// Reads one of the data module's lookup lists by its key: the rows are
// indexed on first use after each reload of the list.
class TLookupList : public QObject
{
    Q_OBJECT
public:
    TLookupList(QSqlQueryModel *list, const QString &keyField, QObject *parent = nullptr);

    // The field of the row whose key equals key; null when there is none.
    QVariant Value(const QVariant &key, const QString &field) const;

    QSqlQueryModel *List() const { return m_list; }

private:
    void index() const;

    QSqlQueryModel *m_list;
    QString m_keyField;
    mutable bool m_indexed = false;
    mutable QHash<qint64, QSqlRecord> m_rows;
};
