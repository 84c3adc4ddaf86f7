/*
 * Holds the interactive start-up actions the runner calls: testing or asking for the MSSQL
 * connection, checking database structure versions with an optional upgrade dialog, and choosing
 * the firm. Each returns true to let the start-up go on and shows its own message boxes through
 * the given owner.
 */
#include "ui/dialogs/StartupSteps.h"

#include "core/engine/TDM.h"
#include "core/erp/MSSQLStructure.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/erp/TWFMagUserClass.h"
#include "core/shop/ShopStructVersion.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/TfFirmChange.h"
#include "ui/dialogs/TfGetWFMagSQLConn.h"
#include "ui/dialogs/TfSOTESQLStructUpdate.h"
#include "ui/dialogs/TfWFMAGSQLStructUpdate.h"

#include <memory>

namespace StartupSteps {

bool TestStoredConnection(QWidget *owner, TDM *dm, bool quiet)
{
    QString status;
    TMessageBoxes boxes(owner);
    // Quiet mode hands over no message sink; the status text is filled in but not used here.
    return dm->WFMagSQLConn()->TestConnection(dm->MSConn(), status, nullptr, quiet ? nullptr : &boxes);
}

bool AskForConnection(QWidget *owner, TDM *dm)
{
    TWFMagSQLConnClass *conn = dm->WFMagSQLConn();
    TMessageBoxes boxes(owner);
    QString status;
    bool connected = false;
    bool cancelled = false;
    // Loops until the operator cancels or a tested connection is stored; each new dialog is
    // prefilled from conn, which SetParams has already updated with the last entry.
    while (!connected && !cancelled) {
        auto dialog = std::make_unique<TfGetWFMagSQLConn>(owner, conn->DBName(), conn->HostName(), conn);
        if (dialog->exec() == QDialog::Accepted) {
            conn->SetParams(dialog->ServerName(), dialog->DatabaseName());
            // Only a working connection that could be stored ends the loop.
            if (conn->TestConnection(dm->MSConn(), status, nullptr, &boxes))
                connected = conn->SaveToIni(nullptr, &boxes);
        } else {
            cancelled = true;
        }
    }
    return connected;
}

bool CheckStructures(QWidget *owner, const std::function<double()> &readVersion, double required, const QString &question,
                     const std::function<QDialog *(QWidget *owner)> &makeDialog)
{
    // The versions must match exactly, so a database newer than required is also a mismatch.
    bool ok = readVersion() == required;
    bool cancelled = false;
    while (!ok && !cancelled) {
        // Answering No, which is the default, ends the loop with the current result.
        if (TUI::ShowMessageBox(owner, question, MessageBoxStyle::QuestionYesNoDefaultNo, QStringLiteral("Instalacja"))
            == MessageBoxAnswer::Yes) {
            std::unique_ptr<QDialog> dialog(makeDialog(owner));
            const bool closedOk = dialog->exec() == QDialog::Accepted;
            // The dialog is freed before the version is read again.
            dialog.reset();
            // Read again before a cancel counts: a run that reached the
            // required version lets the start-up go on.
            ok = readVersion() == required;
            if (!closedOk)
                cancelled = true;
        } else {
            cancelled = true;
        }
    }
    return ok;
}

bool CheckWFMagStructures(QWidget *owner, TDM *dm, bool configurator)
{
    return CheckStructures(
        owner, [dm] { return dm->GetMSSQLStructVersion(); }, MSSQLStructure::kRequiredVersion,
        MSSQLStructure::MismatchQuestion(configurator), [dm](QWidget *o) { return new TfWFMAGSQLStructUpdate(o, dm->MSConn()); });
}

bool CheckShopStructures(QWidget *owner, TDM *dm)
{
    return CheckStructures(
        owner, [dm] { return dm->GetMySQLStructVersion(); }, kSoteRequiredMySQLStructVersion,
        SoteMySQLStructTexts::mismatchQuestion(), [dm](QWidget *o) { return new TfSOTESQLStructUpdate(o, dm->myConn()); });
}

bool ChooseFirm(QWidget *owner, TDM *dm, bool onlyConfigured, TOBJIni *uiSettings)
{
    const int userId = dm->WFMagUser()->UserId();
    const QString shopId = dm->WFMagSQLConn()->ShopId();
    // The query yields one of three outcomes; only ShowDialog asks the operator.
    const FirmQueries::FirmChoice choice = FirmQueries::ChooseFirm(dm->MSConn(), shopId, userId, onlyConfigured);
    switch (choice.outcome) {
    case FirmQueries::FirmChoice::FirmChosen: dm->SetFirm(choice.firmId); return true;
    case FirmQueries::FirmChoice::ShowDialog: {
        auto dialog = std::make_unique<TfFirmChange>(owner, onlyConfigured, uiSettings, userId, dm->MSConn(), shopId);
        if (dialog->exec() != QDialog::Accepted)
            return false;
        const int firmId = dialog->SelectedFirmId();
        // An accepted dialog with no firm selected (an id below 1) still fails the step.
        if (firmId < 1)
            return false;
        dm->SetFirm(firmId);
        return true;
    }
    case FirmQueries::FirmChoice::Stop:
        if (!choice.message.isEmpty())
            TUI::ShowMessageBox(owner, choice.message, MessageBoxStyle::ErrorOk, choice.caption);
        return false;
    }
    // Reached only for an outcome value outside the three cases handled above.
    return false;
}

} // namespace StartupSteps
