#include "TOrderCommands.h"

#include "TDM.h"
#include "TIntegratorClass.h"
#include "TfAppMain.h"
#include "TfUnattachedInvent.h"

#ifdef OLNK5_HAVE_ADMIN_PAGES
#include "TSoteWWW.h"
#else
#include "SystemBrowserPages.h"
#endif

#include <QAction>

TOrderCommands *InstallOrderCommands(TfAppMain *window)
{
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
    window->MissingArticlesDialog = [this](TMissingArtsTable *missing) { return ShowMissingArticles(missing); };
}

bool TOrderCommands::ShowMissingArticles(TMissingArtsTable *missing)
{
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
    m_window->ShowMessagePanel(true, false, QStringLiteral("Proszę czekać trwa przepisywanie..."));
    // The copy shows its own messages (and the dialog of unlinked products);
    // its error text is not shown again here.
    QString error;
    m_dm->Integrator()->CopyOrderToWFMag(m_dm->vtSoteOrderMissingArts(), false, error, order);
    m_window->RefreshOrders(order, false);
    m_window->ShowMessagePanel(false, false, QStringLiteral("..."));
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
