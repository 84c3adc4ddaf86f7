/*
 * Builds a dialog of eight sync switches: one sub-switch indented under stock and four under
 * product data. An "only selected" box is moved into the button row. The caller presets the
 * switches with SetSwitches, which also applies the rules, and after acceptance reads them back
 * with Switches and OnlySelected. Each toggle of the eight switches runs applyRules, which passes
 * the current marks to ExportParamsRules and enables the sub-switches and the Start button from
 * the result. Position and size are restored in the constructor and saved in the destructor.
 */
#include "ui/dialogs/TfExportWFMagToSoteParams.h"

#include "core/engine/ExportParamsRules.h"
#include "ui/common/TOBJIni.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FormPlacement.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

const char *const TfExportWFMagToSoteParams::kFormName = "fExportWFMagToSoteParams";

namespace {

// Creates a named checkbox with a starting enabled state. The sub-switches start disabled until
// applyRules decides otherwise.
QCheckBox *box(QWidget *owner, const char *name, const QString &caption, bool enabled)
{
    auto *b = new QCheckBox(caption, owner);
    b->setObjectName(QLatin1String(name));
    b->setEnabled(enabled);
    return b;
}

// Sub-switches stand indented under their main switch.
QWidget *group(QWidget *owner, const QList<QCheckBox *> &boxes)
{
    auto *w = new QWidget(owner);
    auto *l = new QVBoxLayout(w);
    // The 22-pixel left margin produces the indent; each group is a widget of its own inside the
    // main column.
    l->setContentsMargins(22, 0, 0, 0);
    l->setSpacing(4);
    for (QCheckBox *b : boxes)
        l->addWidget(b);
    return w;
}

} // namespace

TfExportWFMagToSoteParams::TfExportWFMagToSoteParams(QWidget *owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QStringLiteral("Ustaw parametry uaktualnienia"));

    cxChkBoxProcessPrices = box(this, "cxChkBoxProcessPrices", QStringLiteral("Synchronizuj ceny"), true);
    cxChkBoxProcessStock = box(this, "cxChkBoxProcessStock", QStringLiteral("Synchronizuj stany"), true);
    cxChkBoxProcessStockSetAvailability =
        box(this, "cxChkBoxProcessStockSetAvailability", QStringLiteral("Ustaw nazwę dostępności"), false);
    cxChkBoxProcessInventData = box(this, "cxChkBoxProcessInventData", QStringLiteral("Synchronizuj dane produktów"), true);
    cxChkBoxProcessInventDataSetName =
        box(this, "cxChkBoxProcessInventDataSetName", QStringLiteral("Ustaw nazwę produktu"), false);
    cxChkBoxProcessInventDataSetCode = box(this, "cxChkBoxProcessInventDataSetCode", QStringLiteral("Ustaw kod produktu"), false);
    cxChkBoxProcessInventDataSetDescr =
        box(this, "cxChkBoxProcessInventDataSetDescr", QStringLiteral("Ustaw opis produktu"), false);
    cxChkBoxProcessInventDataSetProducer =
        box(this, "cxChkBoxProcessInventDataSetProducer", QStringLiteral("Ustaw producenta produktu"), false);
    cxChkBoxTylkoZaznaczone = box(this, "cxChkBoxTylkoZaznaczone", QStringLiteral("Tylko zaznaczone produkty"), true);

    const TDialogButtons footer = MakeDialogButtons(this, QStringLiteral("Start"), QStringLiteral("cxBtnStart"));
    cxBtnStart = footer.accept;
    cxBtnCancel = footer.cancel;
    // Start stays disabled until applyRules runs, which happens on SetSwitches or on a toggle of
    // one of the eight switches.
    cxBtnStart->setEnabled(false);
    connect(cxBtnStart, &QPushButton::clicked, this, &QDialog::accept);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    QHBoxLayout *buttons = footer.row;
    // Index 0 puts the box first in the footer row, before whatever MakeDialogButtons placed
    // there.
    buttons->insertWidget(0, cxChkBoxTylkoZaznaczone);

    auto *main = new QVBoxLayout(this);
    main->setSpacing(6);
    main->addWidget(cxChkBoxProcessPrices);
    main->addWidget(cxChkBoxProcessStock);
    main->addWidget(group(this, {cxChkBoxProcessStockSetAvailability}));
    main->addWidget(cxChkBoxProcessInventData);
    main->addWidget(group(this, {cxChkBoxProcessInventDataSetName, cxChkBoxProcessInventDataSetCode,
                                 cxChkBoxProcessInventDataSetDescr, cxChkBoxProcessInventDataSetProducer}));
    main->addStretch(1);
    main->addWidget(line);
    main->addLayout(buttons);

    // The "only selected" box is left out; it plays no part in the rules.
    for (QCheckBox *b : {cxChkBoxProcessPrices, cxChkBoxProcessStock, cxChkBoxProcessStockSetAvailability,
                         cxChkBoxProcessInventData, cxChkBoxProcessInventDataSetName, cxChkBoxProcessInventDataSetCode,
                         cxChkBoxProcessInventDataSetDescr, cxChkBoxProcessInventDataSetProducer})
        connect(b, &QCheckBox::toggled, this, &TfExportWFMagToSoteParams::applyRules);

    // The dialog is at least 360 pixels wide. Restore runs afterwards, so a stored size takes
    // precedence.
    resize(minimumSizeHint().expandedTo(QSize(360, 0)));
    FormPlacement::Restore(this, QLatin1String(kFormName), TOBJIni::pfPosition | TOBJIni::pfSize);
}

TfExportWFMagToSoteParams::~TfExportWFMagToSoteParams()
{
    FormPlacement::Save(this, QLatin1String(kFormName));
}

void TfExportWFMagToSoteParams::SetSwitches(const TSyncSwitches &s)
{
    cxChkBoxProcessPrices->setChecked(s.prices);
    cxChkBoxProcessStock->setChecked(s.stock);
    cxChkBoxProcessStockSetAvailability->setChecked(s.setAvailability);
    cxChkBoxProcessInventData->setChecked(s.productData);
    cxChkBoxProcessInventDataSetName->setChecked(s.name);
    cxChkBoxProcessInventDataSetCode->setChecked(s.code);
    cxChkBoxProcessInventDataSetDescr->setChecked(s.description);
    cxChkBoxProcessInventDataSetProducer->setChecked(s.producer);
    // A setChecked that changes a box already runs applyRules through toggled, possibly on a
    // half-set state. This final call settles the rules on the complete state, and also runs them
    // when no box changed.
    applyRules();
}

TSyncSwitches TfExportWFMagToSoteParams::Switches() const
{
    // Enabled state plays no part here, unlike in OnlySelected; a disabled sub-switch still
    // reports its mark.
    TSyncSwitches s;
    s.prices = cxChkBoxProcessPrices->isChecked();
    s.stock = cxChkBoxProcessStock->isChecked();
    s.setAvailability = cxChkBoxProcessStockSetAvailability->isChecked();
    s.productData = cxChkBoxProcessInventData->isChecked();
    s.name = cxChkBoxProcessInventDataSetName->isChecked();
    s.code = cxChkBoxProcessInventDataSetCode->isChecked();
    s.description = cxChkBoxProcessInventDataSetDescr->isChecked();
    s.producer = cxChkBoxProcessInventDataSetProducer->isChecked();
    return s;
}

void TfExportWFMagToSoteParams::SetOnlySelectedEnabled(bool enabled)
{
    cxChkBoxTylkoZaznaczone->setEnabled(enabled);
}

bool TfExportWFMagToSoteParams::OnlySelected() const
{
    // isEnabledTo(this) checks the box and its parents up to the dialog, so the answer does not
    // depend on whether the dialog itself is enabled.
    return cxChkBoxTylkoZaznaczone->isEnabledTo(this) && cxChkBoxTylkoZaznaczone->isChecked();
}

void TfExportWFMagToSoteParams::applyRules()
{
    // Switches() reads the boxes as they are now, so the rules already see the mark that has just
    // been toggled.
    const TExportParamsEnabled e = ExportParamsRules(Switches());
    cxChkBoxProcessStockSetAvailability->setEnabled(e.setAvailability);
    for (QCheckBox *b : {cxChkBoxProcessInventDataSetName, cxChkBoxProcessInventDataSetCode, cxChkBoxProcessInventDataSetDescr,
                         cxChkBoxProcessInventDataSetProducer})
        b->setEnabled(e.productDataBoxes);
    cxBtnStart->setEnabled(e.start);
}
