#include "app/client/mainwindow/TLookupList.h"

#include <QSqlQueryModel>

TLookupList::TLookupList(QSqlQueryModel *list, const QString &keyField, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_keyField(keyField)
{
    connect(m_list, &QAbstractItemModel::modelReset, this, [this] {
        m_indexed = false;
        m_rows.clear();
    });
}

void TLookupList::index() const
{
    m_indexed = true;
    m_rows.clear();
    // A list that was never read (or whose read failed) keeps saying it can
    // fetch more without ever giving a row: stop once a fetch adds nothing.
    while (m_list->canFetchMore()) {
        const int before = m_list->rowCount();
        m_list->fetchMore();
        if (m_list->rowCount() == before)
            break;
    }
    const int rows = m_list->rowCount();
    for (int i = 0; i < rows; ++i) {
        const QSqlRecord r = m_list->record(i);
        bool ok = false;
        const qint64 key = r.value(m_keyField).toLongLong(&ok);
        if (ok && !m_rows.contains(key))
            m_rows.insert(key, r);
    }
}

QVariant TLookupList::Value(const QVariant &key, const QString &field) const
{
    if (key.isNull())
        return QVariant();
    if (!m_indexed)
        index();
    bool ok = false;
    const qint64 k = key.toLongLong(&ok);
    if (!ok)
        return QVariant();
    const auto it = m_rows.constFind(k);
    return it == m_rows.constEnd() ? QVariant() : it->value(field);
}
