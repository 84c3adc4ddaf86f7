#include "ui/dialogs/TfCategoryAddOrEdit.h"

#include "core/engine/TDM.h"
#include "core/erp/SqlRun.h"
#include "core/settings/TAppConfig.h"
#include "ui/common/TLblTextEdit.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FormPlacement.h"
#include "ui/dialogs/TWFMagCategoryTreeModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QTreeView>
#include <QVBoxLayout>

const char *const TfCategoryAddOrEdit::kFormName = "fCategoryAddOrEdit";
const char *const TfCategoryAddOrEdit::kNoLinkKey = "<none>";
// The first select builds the no-link row with the view's columns plus linked; union pairs columns
// by position, so that row's column order must match dk.*.
const char *const TfCategoryAddOrEdit::kTreeSql =
    "select idTree = '<none>', idTreeParent = '', nazwa = '<brak połączenia>', idObject = null, Kind = null, "
    "id_magazynu = null, ImageIndex = null, ID_KATEGORII_TREE = null, linked = null\r\n"
    "union\r\n"
    "select dk.*\r\n"
    ", linked = null\r\n"
    "from [dbo].[OLNK5_vDrzewoKategorii] dk\r\n"
    "where dk.id_magazynu = :idMagazynu";

TfCategoryAddOrEdit::TfCategoryAddOrEdit(QWidget *owner, TDM *dm)
    : QDialog(owner)
    , m_dm(dm)
    , m_tree(new TWFMagCategoryTreeModel(this))
{
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QStringLiteral("Nowa kategoria"));

    cxTxtEdtName = new TLblTextEdit(this);
    cxTxtEdtName->setObjectName(QStringLiteral("cxTxtEdtName"));
    cxTxtEdtName->SetLabel(QStringLiteral("&Nazwa kategorii:"), lpAbove, 3);

    auto *treeCaption = new QLabel(QStringLiteral("&Kategoria w WF-MAG:"), this);
    cxDBTreeLstWFMag = new QTreeView(this);
    cxDBTreeLstWFMag->setObjectName(QStringLiteral("cxDBTreeLstWFMag"));
    cxDBTreeLstWFMag->setModel(m_tree);
    cxDBTreeLstWFMag->setHeaderHidden(true);
    cxDBTreeLstWFMag->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxDBTreeLstWFMag->setSelectionMode(QAbstractItemView::SingleSelection);
    cxDBTreeLstWFMag->setUniformRowHeights(true);
    treeCaption->setBuddy(cxDBTreeLstWFMag);
    connect(cxDBTreeLstWFMag, &QTreeView::doubleClicked, this, &TfCategoryAddOrEdit::nodeDoubleClicked);

    const TDialogButtons footer = MakeDialogButtons(this, QStringLiteral("Zapisz"), QStringLiteral("cxBtnSave"));
    cxBtnSave = footer.accept;
    cxBtnCancel = footer.cancel;
    connect(cxBtnSave, &QPushButton::clicked, this, &TfCategoryAddOrEdit::save);

    // The name's caption is the edit's own label: its layout cell leaves room for it.
    auto *nameCell = new QVBoxLayout;
    nameCell->setContentsMargins(cxTxtEdtName->LabelRoom());
    nameCell->addWidget(cxTxtEdtName);
    QHBoxLayout *buttons = footer.row;
    auto *main = new QVBoxLayout(this);
    main->addLayout(nameCell);
    main->addSpacing(6);
    main->addWidget(treeCaption);
    main->addWidget(cxDBTreeLstWFMag, 1);
    main->addLayout(buttons);

    resize(420, 460);
    FormPlacement::Restore(this, QLatin1String(kFormName), TOBJIni::pfPosition | TOBJIni::pfSize | TOBJIni::pfState);
    // The tree is loaded before FocusNoLinkNode, which needs its rows; focus then goes to the name
    // so typing starts there.
    loadTree();
    FocusNoLinkNode();
    cxTxtEdtName->setFocus();
}

TfCategoryAddOrEdit::~TfCategoryAddOrEdit()
{
    FormPlacement::Save(this, QLatin1String(kFormName));
}

void TfCategoryAddOrEdit::loadTree()
{
    QSqlQuery q(m_dm->MSConn());
    QString error;
    if (!SqlRun::Open(q, QString::fromUtf8(kTreeSql),
                      {{QStringLiteral(":idMagazynu"), m_dm->AppConfig()->WFMAGConfigDB()->DomyslnyMagazyn}}, &error)) {
        // On a failed query the tree is emptied rather than left with old rows, so FocusNoLinkNode
        // finds no node and FocusedCategoryTreeId returns 0.
        m_tree->Clear();
        TUI::ShowMessageBox(this, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        return;
    }
    m_tree->Load(q);
}

void TfCategoryAddOrEdit::SetName(const QString &name)
{
    cxTxtEdtName->setText(name);
    // Selecting the whole text lets typing replace an existing name at once.
    cxTxtEdtName->selectAll();
}

QString TfCategoryAddOrEdit::Name() const
{
    return cxTxtEdtName->text().trimmed();
}

void TfCategoryAddOrEdit::FocusNoLinkNode()
{
    QModelIndex index = m_tree->IndexOfKey(QLatin1String(kNoLinkKey));
    if (!index.isValid())
        index = m_tree->index(0, 0);
    if (index.isValid())
        cxDBTreeLstWFMag->setCurrentIndex(index);
}

bool TfCategoryAddOrEdit::FocusNodeByKey(const QString &idTree)
{
    const QModelIndex index = m_tree->IndexOfKey(idTree);
    if (!index.isValid())
        return false;
    cxDBTreeLstWFMag->setCurrentIndex(index);
    cxDBTreeLstWFMag->scrollTo(index);
    return true;
}

int TfCategoryAddOrEdit::FocusedCategoryTreeId() const
{
    // An invalid current index gives 0, the same value as the no-link row, whose id is null.
    return m_tree->CategoryTreeId(cxDBTreeLstWFMag->currentIndex());
}

QString TfCategoryAddOrEdit::FocusedKey() const
{
    return m_tree->Value(cxDBTreeLstWFMag->currentIndex(), QStringLiteral("idTree")).toString().trimmed();
}

void TfCategoryAddOrEdit::nodeDoubleClicked(const QModelIndex &index)
{
    const QString key = m_tree->Value(index, QStringLiteral("idTree")).toString().trimmed();
    // A double click only fills an empty name, so a typed name is never overwritten, and the
    // no-link row never supplies its text.
    if (cxTxtEdtName->text().isEmpty() && index.isValid() && key != QLatin1String(kNoLinkKey))
        cxTxtEdtName->setText(m_tree->Value(index, QStringLiteral("nazwa")).toString().trimmed());
}

void TfCategoryAddOrEdit::save()
{
    // A name of spaces only would make a category nobody can see in the shop.
    if (cxTxtEdtName->text().trimmed().isEmpty()) {
        QApplication::beep();
        cxTxtEdtName->setFocus();
        return;
    }
    // Name() trims again, so the accepted name never has leading or trailing spaces.
    accept();
}
