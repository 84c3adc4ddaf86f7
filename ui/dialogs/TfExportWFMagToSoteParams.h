#pragma once

#include "core/engine/TSyncSwitches.h"

#include <QDialog>

class QCheckBox;
class QPushButton;

// "Ustaw parametry uaktualnienia": what the manual update sends to the shop.
// The command presets the eight switches and reads them after "Start"; the
// dialog only keeps its boxes consistent (ExportParamsRules). A disabled box
// keeps its check mark.
class TfExportWFMagToSoteParams : public QDialog
{
    Q_OBJECT
public:
    explicit TfExportWFMagToSoteParams(QWidget *owner);
    ~TfExportWFMagToSoteParams() override;

    void SetSwitches(const TSyncSwitches &switches);
    TSyncSwitches Switches() const;

    // "Tylko zaznaczone produkty": offered only while products are selected.
    void SetOnlySelectedEnabled(bool enabled);
    // Checked and enabled.
    bool OnlySelected() const;

    QCheckBox *cxChkBoxProcessPrices = nullptr;
    QCheckBox *cxChkBoxProcessStock = nullptr;
    QCheckBox *cxChkBoxProcessStockSetAvailability = nullptr;
    QCheckBox *cxChkBoxProcessInventData = nullptr;
    QCheckBox *cxChkBoxProcessInventDataSetName = nullptr;
    QCheckBox *cxChkBoxProcessInventDataSetCode = nullptr;
    QCheckBox *cxChkBoxProcessInventDataSetDescr = nullptr;
    QCheckBox *cxChkBoxProcessInventDataSetProducer = nullptr;
    QPushButton *cxBtnStart = nullptr;
    QPushButton *cxBtnCancel = nullptr;
    QCheckBox *cxChkBoxTylkoZaznaczone = nullptr;

    static const char *const kFormName;

private:
    void applyRules();
};
