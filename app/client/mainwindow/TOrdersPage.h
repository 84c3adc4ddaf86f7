#pragma once

// The "Zamówienia" page: the shop's orders, filtered by whether they were
// copied to WF-MAG, and in the panel beside them the WF-MAG documents of the
// focused order (its WF-MAG orders, their sales documents and goods-issue
// documents, as a tree).

#include "app/client/mainwindow/TFilteredListPage.h"

class QTreeView;

class TOrdersPage : public TFilteredListPage
{
    Q_OBJECT
public:
    explicit TOrdersPage(TfAppMain *window);

    void RefreshLookups() override;
    // Reads the WF-MAG documents of an order into the panel (errors leave it empty).
    void RefreshOrderWFMagInfo(qint64 orderId);

    QTableView *cxGrdOrdersDBTV() const { return m_grid; }
    TSqlListModel *MyQryOrder() const { return m_model; }
    QTreeView *cxDBTreeLstOrdersWFMAGInfo() const { return m_orderInfoTree; }
    TSqlTreeModel *MSQryOrdersWFMagInfo() const { return m_orderInfoModel; }
    QCheckBox *chkOrdersCopied() const { return m_first; }
    QCheckBox *chkOrdersNotCopied() const { return m_second; }

protected:
    void rowFocused(const QModelIndex &current) override;
    void listRead() override;

private:
    QTreeView *m_orderInfoTree = nullptr;
    TSqlTreeModel *m_orderInfoModel = nullptr;
    TLookupList *m_currencies = nullptr, *m_deliveries = nullptr, *m_billing = nullptr, *m_statuses = nullptr;
};
