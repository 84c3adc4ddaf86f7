#pragma once

// The "Produkty" page: the shop's category tree ("<Bez kategorii>" first) on
// the left, the products of the focused node on the right with their link to
// a WF-MAG article. Product rows dragged onto a real category are announced
// with productsDropped (the window hands them to the installed command).

#include "app/client/mainwindow/TListPage.h"

class QSortFilterProxyModel;
class TCategoryTreeView;

class TProductsPage : public TListPage
{
    Q_OBJECT
public:
    explicit TProductsPage(TfAppMain *window);

    qint64 SelectedCategoryId() const;                         // focused node's id; -1 when closed ("<Bez kategorii>" is -1 too)
    qint64 SelectedCategoryParentId() const;                   // focused node's parent_id; 0 when closed
    qint64 ParentNodeCategoryId() const;                       // id of the focused node's parent node; -1 when none
    QVariant FocusedCategoryValue(const QString &field) const; // cat_name, wfmag_id_kategorii_tree, ...

    // Reads the tree again keeping opened branches, focuses the node of
    // categoryId (-1: the focused one; 0 or missing: the first) and reads its
    // products; quiet: no error box.
    void RefreshCategoryTree(qint64 categoryId, bool quiet);
    // Reads the products of a category (<= 0: those in no category), focusing
    // productId (-1: the focused one).
    void RefreshProducts(qint64 categoryId, qint64 productId, bool quiet);
    // The data module's lookup lists of the columns, read again.
    void RefreshLookups();
    // The visit of the page: reads what is not read yet.
    void ReadIfClosed();

    // Adds the category panel's width.
    void LoadLayout(TOBJIni *ini, const QString &section) override;
    void SaveLayout(TOBJIni *ini, const QString &section) const override;

    TCategoryTreeView *cxDBTreeLstSOTECategory() const { return m_categoryTree; }
    QTableView *cxGrdInventsDBTV() const { return m_grid; }
    TSqlTreeModel *MyQryCategoryTree() const { return m_categoryModel; }
    QSortFilterProxyModel *CategoryTreeSorter() const { return m_categorySorter; }
    TSqlListModel *MyQryInventList() const { return m_model; }

signals:
    // Product rows dropped on a real category (id > 0) of the tree.
    void productsDropped(qint64 targetCategoryId, const QString &targetName, const QVector<qint64> &productIds,
                         Qt::KeyboardModifiers modifiers);

private:
    void categoryFocusChanged(const QModelIndex &current, const QModelIndex &previous);
    void dropped(const QModelIndex &target, const QVector<qint64> &ids, Qt::KeyboardModifiers modifiers);
    QModelIndex focusedCategory() const; // index of the category model

    TCategoryTreeView *m_categoryTree = nullptr;
    TSqlTreeModel *m_categoryModel = nullptr;
    QSortFilterProxyModel *m_categorySorter = nullptr;
    TLookupList *m_availability = nullptr, *m_producers = nullptr;
};
