#pragma once

#include <QDialog>

class QPushButton;
class QTreeView;
class TDM;
class TLblTextEdit;
class TWFMagCategoryTreeModel;

// Name and WF-MAG link of a new or edited shop category. The tree lists WF-MAG's
// category nodes of the order warehouse under a first node "<brak połączenia>"
// that stands for no link.
class TfCategoryAddOrEdit : public QDialog
{
    Q_OBJECT
public:
    TfCategoryAddOrEdit(QWidget *owner, TDM *dm);
    ~TfCategoryAddOrEdit() override;

    void SetName(const QString &name);
    QString Name() const;

    // Focuses "<brak połączenia>" (the first node when it is missing).
    void FocusNoLinkNode();
    // Focuses the node with this key ("KAT" + WF-MAG category id); false, and
    // the focus stays, when there is none.
    bool FocusNodeByKey(const QString &idTree);
    // The focused node's ID_KATEGORII_TREE; 0 for "<brak połączenia>" or no node.
    int FocusedCategoryTreeId() const;
    QString FocusedKey() const;

    TWFMagCategoryTreeModel *TreeModel() const { return m_tree; }

    TLblTextEdit *cxTxtEdtName = nullptr;
    QTreeView *cxDBTreeLstWFMag = nullptr;
    QPushButton *cxBtnSave = nullptr;
    QPushButton *cxBtnCancel = nullptr;

    static const char *const kFormName;
    static const char *const kTreeSql;
    static const char *const kNoLinkKey;

private:
    void save();
    void nodeDoubleClicked(const QModelIndex &index);
    void loadTree();

    TDM *m_dm;
    TWFMagCategoryTreeModel *m_tree;
};
