/*
 * Wires the customer actions of the main window to handlers that link a shop customer account to
 * an ERP contractor, clear that link, build a new contractor from the shop's user profile and link
 * it, or open the customer's page. Each handler reads the focused row from the window and writes
 * links through the data module's integrator. Only the profile is fetched from the shop web
 * service. Link failures that carry text end in an error box. Most handlers finish by refreshing
 * the customer list on the same account, so the grid shows the new link state.
 */
#include "app/client/commands/TCustomerCommands.h"

#include "app/client/mainwindow/TfAppMain.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/erp/TWFMagFirmClass.h"
#include "core/shop/webapi/TSoteSOAP.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/TfCustomerAdd.h"
#include "ui/dialogs/TfGetCustomer.h"

#ifdef OLNK5_HAVE_ADMIN_PAGES
#include "ui/browser/TSoteWWW.h"
#else
#include "ui/systembrowser/SystemBrowserPages.h"
#endif

#include <QAction>
#include <QCheckBox>

TCustomerCommands *InstallCustomerCommands(TfAppMain *window)
{
    // The window is passed as the QObject parent, so the window deletes these commands and the
    // caller need not keep or free the returned pointer.
    return new TCustomerCommands(window);
}

TCustomerCommands::TCustomerCommands(TfAppMain *window)
    : QObject(window)
    , m_window(window)
    , m_dm(window->DM())
{
    setObjectName(QStringLiteral("CustomerCommands"));
    // The lambdas capture this; it stays valid for as long as the window that holds the actions,
    // because the window is this object's parent.
    window->SetExecute(window->actCustomerLink(), [this] { Link(); });
    window->SetExecute(window->actCustomerUnLink(), [this] { Unlink(); });
    window->SetExecute(window->actCustomerAddToWFMAG(), [this] { AddToWFMag(); });
    window->SetExecute(window->actCustomerShowOnWWW(), [this] { ShowOnWWW(); });
}

TSoteSOAPCustomer *TCustomerCommands::customerService() const
{
    TSoteServices *api = m_dm->WebApi();
    // Null when the data module has no web API, so each use in this file checks the result first.
    return api ? api->Customers() : nullptr;
}

MessageBoxAnswer TCustomerCommands::box(const QString &text, MessageBoxStyle style, const QString &caption)
{
    return TUI::ShowMessageBox(m_window, text, style, caption);
}

void TCustomerCommands::linkError(const QString &error)
{
    // A failure that left no error text shows nothing.
    if (!error.isEmpty())
        box(QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
}

QString TCustomerCommands::StreetWithNumber(const QString &street, const QString &house, const QString &flat)
{
    // Example: street "Polna", house "5", flat "3" gives "Polna 5/3"; with an empty house it gives
    // "Polna 3"; with no flat it gives "Polna 5". An empty street leaves a leading space.
    QString result = street + QLatin1Char(' ') + house;
    if (!flat.isEmpty()) {
        if (!house.isEmpty())
            result += QLatin1Char('/');
        result += flat;
    }
    return result;
}

void TCustomerCommands::Link()
{
    const qint64 account = m_window->SelectedCustomerId();
    // A non-positive id counts as no selection, and the command then ends without even a refresh.
    if (account <= 0)
        return;
    const QString taxNumber = m_window->FocusedCustomerValue(QStringLiteral("vat_number")).toString();
    {
        // The picker lives in its own block, so the dialog is destroyed before the list is
        // refreshed. It gets the firm id and the focused row's vat_number.
        TfGetCustomer picker(m_window, m_dm->MSConn(), QString::number(m_dm->WFMagFirm()->FirmId()), taxNumber);
        if (picker.exec() == QDialog::Accepted) {
            QString error;
            if (!m_dm->Integrator()->LinkCustomer(picker.FocusedContractorId(), account, &error))
                linkError(error);
        }
    }
    // The refresh runs whether the picker was accepted or cancelled.
    m_window->RefreshCustomers(account, false);
}

void TCustomerCommands::Unlink()
{
    if (box(QStringLiteral("Na pewno chcesz rozłączyć wybranego kontrahenta?"), MessageBoxStyle::QuestionYesNoDefaultNo,
            QStringLiteral("Rozłącz"))
        != MessageBoxAnswer::Yes)
        return;
    // The account is read only after the operator has confirmed. A non-positive account skips the
    // link call but is still passed to the refresh.
    const qint64 account = m_window->SelectedCustomerId();
    if (account > 0) {
        // The link row stays, without a contractor.
        QString error;
        if (!m_dm->Integrator()->LinkCustomer(0, account, &error))
            linkError(error);
    }
    m_window->RefreshCustomers(account, false);
}

void TCustomerCommands::AddToWFMag()
{
    // The new contractor is built from the shop's user profile, so without a profile id there is
    // nothing to fetch.
    const qint64 profile = m_window->SelectedCustomerProfileId();
    if (profile <= 0)
        return;
    const qint64 account = m_window->SelectedCustomerId();
    QString error;
    // With no service the optional stays empty, and the next line puts the no-connection text into
    // error.
    const auto data = customerService() ? customerService()->FetchUserProfile(profile, error)
                                        : std::optional<stwebapi::GetUserProfileResponse>();
    if (!customerService())
        error = QStringLiteral("Brak połączenia z WebAPI sklepu.");
    // Without profile data the command stops; an empty error text ends it with no message.
    if (!data) {
        if (!error.isEmpty())
            box(error, MessageBoxStyle::WarningOk, QStringLiteral("Wystąpił błąd"));
        return;
    }
    // The profile's country id is looked up through the integrator as its iso_a2 value and
    // prefilled in the dialog.
    const QString country = m_dm->Integrator()->GetCountryField(QStringLiteral("iso_a2"), data->countries_id());
    // Street, house and flat are merged by StreetWithNumber; the company name fills two of the
    // dialog's fields.
    TfCustomerAdd dlg(m_window, QString::number(m_dm->WFMagFirm()->FirmId()), QString(), country, data->town(), data->code(),
                      StreetWithNumber(data->street(), data->house(), data->flat()), data->vat_number(), data->company(),
                      data->company(), m_dm->MSConn());
    // cxChkOdbiorca is ticked and then locked, so the operator cannot clear it for this
    // contractor.
    dlg.cxChkOdbiorca->setChecked(true);
    dlg.cxChkOdbiorca->setEnabled(false);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // A positive id means the dialog created a contractor; only then is it linked to the shop
    // account.
    if (dlg.NewContractorId() > 0) {
        QString linkErr;
        if (!m_dm->Integrator()->LinkCustomer(dlg.NewContractorId(), account, &linkErr))
            linkError(linkErr);
    }
    m_window->RefreshCustomers(account, false);
}

void TCustomerCommands::ShowOnWWW()
{
    const qint64 account = m_window->SelectedCustomerId();
    if (account <= 0)
        return;
#ifdef OLNK5_HAVE_ADMIN_PAGES
    if (!SoteAdminPages)
        return;
    SoteAdminPages->ShowCustomer(m_window, account);
    m_window->RefreshCustomers(account, false);
#else
    // In this build the page opens through the system browser, and no refresh follows.
    if (SoteSystemBrowserPages)
        SoteSystemBrowserPages->ShowCustomer(m_window, account);
#endif
}
