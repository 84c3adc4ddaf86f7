#pragma once

#include <QDialog>
#include <QVariantList>

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSqlQuery;
class QTimer;
class QSplitter;
class QTableView;
class QTreeView;
class TDM;
class TQueryRowsModel;
class TWFMagCategoryTreeModel;

// "Wybierz artykuł(y)": WF-MAG articles chosen by their WF-MAG category. The
// tree lists the category nodes of the order warehouse; the grid the articles
// of the focused node. Text typed into the search box finds articles in the
// whole catalogue of the warehouse instead (catalogue index, name, trade
// index or bar code), a moment after the last key; choosing a tree node again
// ends the search.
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
    // The search query as this picker runs it (the caller's lines included).
    QString SearchSql() const { return m_searchSql; }

    // Puts text into the search box and searches at once (the box searches
    // by itself a moment after the last key).
    void Search(const QString &text);
    // True while the grid shows search results; SearchCapped: more articles
    // matched than are shown.
    bool Searching() const { return m_searching; }
    bool SearchCapped() const { return m_searchCapped; }
    static const int kSearchDelayMs;

    TWFMagCategoryTreeModel *TreeModel() const { return m_tree; }
    TQueryRowsModel *ArticleModel() const { return m_articles; }

    QTreeView *cxDBTreeLstCategory = nullptr;
    QTableView *cxGrdArtsDBTV = nullptr;
    QSplitter *cxSplitter = nullptr;
    QPushButton *cxBtnSelect = nullptr;
    QPushButton *cxBtnCancel = nullptr;
    QLineEdit *cxTxtSearch = nullptr;
    QLabel *lblSearchInfo = nullptr; // how many were found, or that the list was cut

    static const char *const kFormName;
    static const char *const kTreeSql;
    static const char *const kArticleSql;

private:
    void loadTree();
    void loadArticles();
    void treeNodeChosen();
    void searchNow();
    void showArticles(QSqlQuery &q, int maxRows);
    void setInfo(const QString &text, bool problem = false);
    void choose();
    QVariant focusedValue(const QString &field) const;
    void saveLayout();

    TDM *m_dm;
    int m_warehouseId;
    QString m_articleSql;
    QString m_searchSql;
    QString m_searchedText;
    QTimer *m_searchTimer;
    bool m_searching = false;
    bool m_searchCapped = false;
    bool m_widthsSet = false;
    TWFMagCategoryTreeModel *m_tree;
    TQueryRowsModel *m_articles;
    QSortFilterProxyModel *m_sorted;
    int m_treeWidthAfterOpen = 0;
};
