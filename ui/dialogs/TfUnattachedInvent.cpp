/*
 * Lists the order's products that are not linked to a warehouse article, read from the
 * missing-articles model passed in, and lets the operator link one. Link, from the button or a
 * double-click, opens the article picker and passes the chosen catalogue index and the focused
 * product id to the integrator. On success it accepts, so a single link closes the dialog. The
 * link button is enabled only while the focused row has a product id of at least 1, and is
 * re-checked when the current row or the model's rows change. Placement and grid layout are
 * restored on construction and saved in the destructor under one section name.
 */
#include "ui/dialogs/TfUnattachedInvent.h"

#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TMissingArtsTable.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/FormPlacement.h"
#include "ui/dialogs/TfGetInvent.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Serves as the object name and as the ini section for both the window placement and the grid
// layout.
const char *const TfUnattachedInvent::kFormName = "fUnattachedInvent";

TfUnattachedInvent::TfUnattachedInvent(QWidget *owner, TDM *dm, TMissingArtsTable *missing)
    : QDialog(owner)
    , m_dm(dm)
    , m_missing(missing)
{
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QStringLiteral("Nie połączone artykuły"));

    auto *caption = new QLabel(QStringLiteral("Tych artykułów zamówienia nie można przepisać do WF-MAGa, bo nie są "
                                              "połączone z artykułem WF-MAG w magazynie zamówień:"),
                               this);
    caption->setWordWrap(true);

    cxGrdArtsDBTV = new QTableView(this);
    cxGrdArtsDBTV->setObjectName(QStringLiteral("cxGrdArtsDBTV"));
    // The model is not owned by the dialog; the caller keeps it alive for the dialog's lifetime.
    cxGrdArtsDBTV->setModel(m_missing);
    cxGrdArtsDBTV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrdArtsDBTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrdArtsDBTV->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrdArtsDBTV->setAlternatingRowColors(true);
    cxGrdArtsDBTV->setWordWrap(false);
    cxGrdArtsDBTV->horizontalHeader()->setStretchLastSection(true);
    // Row height follows the font: a font 16 pixels high gives rows 24 pixels high.
    cxGrdArtsDBTV->verticalHeader()->setDefaultSectionSize(cxGrdArtsDBTV->fontMetrics().height() + 8);
    cxGrdArtsDBTV->verticalHeader()->setMinimumWidth(14); // the row indicator
    cxGrdArtsDBTV->setColumnHidden(TMissingArtsTable::ColSoteID, true);
    cxGrdArtsDBTV->setColumnHidden(TMissingArtsTable::ColSoteUserId, true);
    caption->setBuddy(cxGrdArtsDBTV);
    connect(cxGrdArtsDBTV, &QTableView::doubleClicked, this, &TfUnattachedInvent::Link);

    cxBtnLink = new QPushButton(QStringLiteral("Połącz"), this);
    cxBtnLink->setObjectName(QStringLiteral("cxBtnLink"));
    cxBtnLink->setDefault(true);
    cxBtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    cxBtnCancel->setObjectName(QStringLiteral("cxBtnCancel"));
    connect(cxBtnLink, &QPushButton::clicked, this, &TfUnattachedInvent::Link);
    connect(cxBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxBtnLink);
    buttons->addWidget(cxBtnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(caption);
    main->addWidget(cxGrdArtsDBTV, 1);
    main->addLayout(buttons);

    // Default size, kept when the ini holds no stored size.
    resize(460, 300);
    const QString section = QLatin1String(kFormName);
    FormPlacement::Restore(this, section, TOBJIni::pfPosition | TOBJIni::pfSize);
    if (TUI::Instance() && TUI::Instance()->Ini())
        TUI::Instance()->Ini()->RestoreViewLayout(cxGrdArtsDBTV, section);
    // Only the product name is shown, whatever a stored layout says.
    cxGrdArtsDBTV->setColumnHidden(TMissingArtsTable::ColSoteID, true);
    cxGrdArtsDBTV->setColumnHidden(TMissingArtsTable::ColSoteUserId, true);
    // Set explicitly because a stored layout could have hidden the name column.
    cxGrdArtsDBTV->setColumnHidden(TMissingArtsTable::ColArtName, false);

    // The selection model exists only after setModel, so this connection must come after it.
    connect(cxGrdArtsDBTV->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfUnattachedInvent::updateButtons);
    connect(m_missing, &QAbstractItemModel::modelReset, this, &TfUnattachedInvent::updateButtons);
    connect(m_missing, &QAbstractItemModel::rowsInserted, this, &TfUnattachedInvent::updateButtons);
    connect(m_missing, &QAbstractItemModel::rowsRemoved, this, &TfUnattachedInvent::updateButtons);
    // Focuses the first row so the link button can start enabled without a click.
    if (m_missing->rowCount() > 0)
        cxGrdArtsDBTV->setCurrentIndex(m_missing->index(0, TMissingArtsTable::ColArtName));
    updateButtons();
    cxGrdArtsDBTV->setFocus();
}

TfUnattachedInvent::~TfUnattachedInvent()
{
    const QString section = QLatin1String(kFormName);
    // Saved in the destructor, so the layout is kept whether the dialog closed with OK or with
    // cancel.
    if (TUI::Instance() && TUI::Instance()->Ini())
        TUI::Instance()->Ini()->SaveViewLayout(cxGrdArtsDBTV, section);
    FormPlacement::Save(this, section);
}

qint64 TfUnattachedInvent::FocusedProductId() const
{
    const QModelIndex current = cxGrdArtsDBTV->currentIndex();
    // Gives 0 both for no current row and for a row beyond Rows(), which updateButtons and Link
    // read as nothing to link.
    if (!current.isValid() || current.row() >= m_missing->Rows().size())
        return 0;
    return m_missing->Rows().at(current.row()).soteID;
}

void TfUnattachedInvent::updateButtons()
{
    // A product that is no longer in the shop (id 0) cannot be linked.
    cxBtnLink->setEnabled(FocusedProductId() >= 1);
}

void TfUnattachedInvent::Link()
{
    // Checked again here because a double-click reaches Link even while the button is disabled.
    const qint64 product = FocusedProductId();
    if (product < 1)
        return;
    QString index;
    {
        // The picker is scoped so it is gone before the link call and any error box.
        TfGetInvent picker(this, m_dm);
        picker.setWindowTitle(QStringLiteral("Wybierz artykuł do połączenia"));
        picker.SetMultiSelect(false);
        if (picker.exec() != QDialog::Accepted)
            return; // this dialog stays open
        index = picker.FocusedIndeksKatalogowy();
    }
    QString error;
    // On failure the fixed prefix and the integrator's error text are shown, and the dialog stays
    // open for another try.
    if (!m_dm->Integrator()->LinkProduct(index, product, &error)) {
        TUI::ShowMessageBox(this, QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
        return;
    }
    accept();
}
