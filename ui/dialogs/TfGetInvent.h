#pragma once

#include <QDialog>
#include <QVariantList>

class QPushButton;
class QSortFilterProxyModel;
class QSplitter;
class QTableView;
class QTreeView;
class TDM;
class TQueryRowsModel;
class TWFMagCategoryTreeModel;

// "Wybierz artykuł(y)": WF-MAG articles chosen by their WF-MAG category. The
// tree lists the category nodes of the order warehouse; the grid the articles
// of the focused node.
class TfGetInvent : public QDialog
{
    Q_OBJECT
public:
    // extraCondition: further lines of the article query's WHERE clause
    // ("and ..."), a fixed text of the program (a string literal), never
    // anything the operator typed. warehouseId: the warehouse whose category
    // tree is shown; below 1 the stored order warehouse (the configurator
    // passes the one chosen in its window, which may not be saved yet).
    TfGetInvent(QWidget *owner, TDM *dm, const char *extraCondition = nullptr, int warehouseId = 0);
    ~TfGetInvent() override;

    void SetMultiSelect(bool multi);
    // Focuses the tree node with this ID_KATEGORII_TREE; false (nothing
    // changes) when there is none.
    bool LocateCategoryTreeId(int idKategoriiTree);

    // ID_ARTYKULU of every selected article, top to bottom as shown.
    QVariantList SelectedArticleIds() const;
    int SelectedCount() const;
    // The focused article's INDEKS_KATALOGOWY and NAZWA.
    QString FocusedIndeksKatalogowy() const;
    QString FocusedNazwa() const;

    // The article query as this picker runs it.
    QString ArticleSql() const { return m_articleSql; }

    TWFMagCategoryTreeModel *TreeModel() const { return m_tree; }
    TQueryRowsModel *ArticleModel() const { return m_articles; }

    QTreeView *cxDBTreeLstCategory = nullptr;
    QTableView *cxGrdArtsDBTV = nullptr;
    QSplitter *cxSplitter = nullptr;
    QPushButton *cxBtnSelect = nullptr;
    QPushButton *cxBtnCancel = nullptr;

    static const char *const kFormName;
    static const char *const kTreeSql;
    static const char *const kArticleSql;

private:
    void loadTree();
    void loadArticles();
    void choose();
    QVariant focusedValue(const QString &field) const;
    void saveLayout();

    TDM *m_dm;
    int m_warehouseId;
    QString m_articleSql;
    TWFMagCategoryTreeModel *m_tree;
    TQueryRowsModel *m_articles;
    QSortFilterProxyModel *m_sorted;
    int m_treeWidthAfterOpen = 0;
};
