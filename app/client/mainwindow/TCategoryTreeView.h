#pragma once

#include <QElapsedTimer>
#include <QTreeView>

#include <functional>

// The category tree: incremental search over every node (opening the
// branches it passes), and a drop target for product rows dragged from the
// product grid, accepted only over a real category.
class TCategoryTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit TCategoryTreeView(QWidget *parent = nullptr);

    // The category id of a node of the view's model (-1 for none).
    std::function<qint64(const QModelIndex &)> NodeId;

    void keyboardSearch(const QString &search) override;

signals:
    // Product rows (ids) dropped on a category node, with the keys held then.
    void productsDropped(const QModelIndex &target, const QVector<qint64> &productIds, Qt::KeyboardModifiers modifiers);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool acceptsAt(const QPoint &pos, const QMimeData *mime) const;

    QString m_search;
    QElapsedTimer m_lastKey;
};
