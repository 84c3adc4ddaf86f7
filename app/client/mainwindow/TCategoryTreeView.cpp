/*
 * A tree view that runs type-ahead search across the whole model and takes drops of product-id
 * lists from the product grid. A drop is accepted only when the data carries the row-id format and
 * NodeId gives the node under the cursor a positive id. dropEvent parses the ids and passes them,
 * with the target node and the held keys, through productsDropped. NodeId must be set by the
 * owner; while it is empty, no drop is accepted.
 */
#include "app/client/mainwindow/TCategoryTreeView.h"

#include "app/client/mainwindow/TSqlListModel.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

TCategoryTreeView::TCategoryTreeView(QWidget *parent)
    : QTreeView(parent)
{
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

void TCategoryTreeView::keyboardSearch(const QString &search)
{
    if (!model() || search.isEmpty())
        return;
    // Keys typed within the platform's keyboard input interval extend the search text. A longer
    // pause starts a new search.
    if (!m_lastKey.isValid() || m_lastKey.elapsed() > QApplication::keyboardInputInterval())
        m_search.clear();
    m_lastKey.restart();
    m_search += search;
    // Searches every node from the top, whether its branch is open or not.
    const QModelIndex first = model()->index(0, 0);
    if (!first.isValid())
        return;
    QModelIndexList hits =
        model()->match(first, Qt::DisplayRole, m_search, 1, Qt::MatchStartsWith | Qt::MatchRecursive | Qt::MatchWrap);
    // When the extended text has no match, the search retries with the last key alone. For
    // example, "ab" with no hit becomes "b".
    if (hits.isEmpty() && m_search.size() > search.size()) {
        m_search = search;
        hits = model()->match(first, Qt::DisplayRole, m_search, 1, Qt::MatchStartsWith | Qt::MatchRecursive | Qt::MatchWrap);
    }
    if (hits.isEmpty())
        return;
    scrollTo(hits.first()); // opens the branches above it
    setCurrentIndex(hits.first());
}

bool TCategoryTreeView::acceptsAt(const QPoint &pos, const QMimeData *mime) const
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(TSqlListModel::kRowIdsMime)) || !NodeId)
        return false;
    const QModelIndex target = indexAt(pos);
    // The no-category node's -1, and any other non-positive id, refuse the drop.
    return target.isValid() && NodeId(target) > 0;
}

void TCategoryTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // Entry is accepted by data format alone, because the target is checked on every move.
    if (event->mimeData() && event->mimeData()->hasFormat(QString::fromLatin1(TSqlListModel::kRowIdsMime)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCategoryTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event);
    if (acceptsAt(event->position().toPoint(), event->mimeData())) {
        // The copy action tells the source grid not to remove the dragged rows.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TCategoryTreeView::dropEvent(QDropEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!acceptsAt(pos, event->mimeData())) {
        event->ignore();
        return;
    }
    QVector<qint64> ids;
    const QList<QByteArray> lines = event->mimeData()->data(QString::fromLatin1(TSqlListModel::kRowIdsMime)).split('\n');
    for (const QByteArray &l : lines) {
        bool ok = false;
        const qint64 id = l.trimmed().toLongLong(&ok);
        // Lines that are not positive integers are skipped, so the signal may carry an empty id
        // list.
        if (ok && id > 0)
            ids.append(id);
    }
    // The grid keeps its rows: the command decides what the drop does.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const QModelIndex target = indexAt(pos);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    emit productsDropped(target, ids, modifiers);
}
