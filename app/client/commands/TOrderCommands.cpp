/*
 * Binds the order actions of the main window: copying the focused shop order into the ERP and
 * opening the order's page. It also installs the dialog the window shows for order lines whose
 * articles have no link. After a successful copy it reads back the number the ERP gave the newest
 * copied order, then reports it on the window and in the log.
 */
#include "app/client/commands/TOrderCommands.h"

#include "app/client/mainwindow/TfAppMain.h"
#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/erp/SqlRun.h"
#include "ui/dialogs/TfUnattachedInvent.h"

#ifdef OLNK5_HAVE_ADMIN_PAGES
#include "ui/browser/TSoteWWW.h"
#else
#include "ui/systembrowser/SystemBrowserPages.h"
#endif

#include <QAction>
#include <QSqlQuery>

// Bound by WFMagOrderNumber with the id of the newest copied order; it yields that order's NUMER
// column.
const char *const TOrderCommands::kOrderNumberSql = "select NUMER from dbo.ZAMOWIENIE where ID_ZAMOWIENIA = :idZamowienia";

TOrderCommands *InstallOrderCommands(TfAppMain *window)
{
    // The window becomes the QObject parent and owns the returned object.
    return new TOrderCommands(window);
}

TOrderCommands::TOrderCommands(TfAppMain *window)
    : QObject(window)
    , m_window(window)
    , m_dm(window->DM())
{
    setObjectName(QStringLiteral("OrderCommands"));
    window->SetExecute(window->actOrderCopyToWFMag(), [this] { CopyToWFMag(); });
    window->SetExecute(window->actOrderShowOnWWW(), [this] { ShowOnWWW(); });
    // The window calls this hook with the table of unlinked lines, and the hook's bool answer goes
    // straight back to the window.
    window->MissingArticlesDialog = [this](TMissingArtsTable *missing) { return ShowMissingArticles(missing); };
}

bool TOrderCommands::ShowMissingArticles(TMissingArtsTable *missing)
{
    // With no table the dialog is not opened and the answer is false.
    if (!missing)
        return false;
    TfUnattachedInvent dlg(m_window, m_dm, missing);
    return dlg.exec() == QDialog::Accepted;
}

void TOrderCommands::CopyToWFMag()
{
    const qint64 order = m_window->SelectedOrderId();
    if (order <= 0)
        return;
    // The wait panel stays up for the copy and the refresh, and is hidden before any result is
    // shown.
    m_window->ShowMessagePanel(true, false, QStringLiteral("Proszę czekać trwa przepisywanie..."));
    // The copy shows its own messages (and the dialog of unlinked products);
    // its error text is not shown again here.
    QString error;
    // The shop number is read before the copy, because after the refresh the order is no longer in
    // the list that was focused.
    const QString shopNumber = m_window->FocusedOrderValue(QStringLiteral("number")).toString();
    // error is filled by the integrator but not displayed here, since the copy reports to the
    // operator itself.
    const bool copied = m_dm->Integrator()->CopyOrderToWFMag(m_dm->vtSoteOrderMissingArts(), false, error, order);
    m_window->RefreshOrders(order, false);
    m_window->ShowMessagePanel(false, false, QStringLiteral("..."));
    // A failed copy still refreshes the list and hides the panel, but writes no log line.
    if (!copied)
        return;
    // The order leaves the "Nieprzepisane" list: say where it went.
    const QString wfmagNumber = WFMagOrderNumber(order);
    const QString text =
        wfmagNumber.isEmpty()
            ? QStringLiteral("Zamówienie %1 przepisano do WF-Maga.").arg(shopNumber)
            : QStringLiteral("Zamówienie %1 przepisano do WF-Maga jako zamówienie %2.").arg(shopNumber, wfmagNumber);
    m_window->ShowCommandResult(text);
    m_dm->WriteLog(text);
}

QString TOrderCommands::WFMagOrderNumber(qint64 shopOrderId) const
{
    QString error;
    int newest = 0;
    // Example: ids "12,-1,15" give newest 15; "-1" alone or an empty list leaves 0, and an empty
    // number is returned.
    const QStringList ids = m_dm->Integrator()->GetWFMagOrderIds(shopOrderId, &error).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &id : ids)
        newest = std::max(newest, id.toInt()); // a lock row (-1) or anything else counts as none
    if (newest <= 0)
        return QString();
    QSqlQuery q(m_dm->MSConn());
    // A failed query or a missing row gives an empty number, and the message then leaves out the
    // ERP number.
    if (!SqlRun::Open(q, QString::fromUtf8(kOrderNumberSql), {{QStringLiteral(":idZamowienia"), newest}}, &error) || !q.next())
        return QString();
    return q.value(0).toString().trimmed();
}

void TOrderCommands::ShowOnWWW()
{
    const qint64 order = m_window->SelectedOrderId();
    if (order <= 0)
        return;
#ifdef OLNK5_HAVE_ADMIN_PAGES
    if (!SoteAdminPages)
        return;
    SoteAdminPages->ShowOrder(m_window, order);
    m_window->RefreshOrders(order, false);
#else
    if (SoteSystemBrowserPages)
        SoteSystemBrowserPages->ShowOrder(m_window, order);
#endif
}
