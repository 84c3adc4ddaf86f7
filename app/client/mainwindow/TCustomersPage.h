#pragma once

// The "Kontrahenci" page: the shop's accounts with their default billing data,
// filtered by their link to a WF-MAG contractor, and the linked contractor of
// the focused account in the panel beside them. A contractor gone from
// WF-MAG loses its link when its account is focused.

#include "app/client/mainwindow/TFilteredListPage.h"

class QTreeView;
class TEmptyListHint;
class TRecordPanelModel;

class TCustomersPage : public TFilteredListPage
{
    Q_OBJECT
public:
    explicit TCustomersPage(TfAppMain *window);

    // The focused account's default billing data ("profile_id"); -1 when none.
    qint64 SelectedProfileId() const;
    // Reads the focused account's contractor into the panel.
    void ShowLinkedWFMagCustomer();

    void LoadLayout(TOBJIni *ini, const QString &section) override;

    QTableView *cxGrdCustomersDBTV() const { return m_grid; }
    TSqlListModel *MyQryCustList() const { return m_model; }
    QTreeView *cxDBGrdWFMAGCustomer() const { return m_customerPanel; }
    TRecordPanelModel *msQryLnkCustomer() const { return m_lnkCustomerModel; }
    QCheckBox *chkCustomersLinked() const { return m_first; }
    QCheckBox *chkCustomersUnlinked() const { return m_second; }
    // The text over the empty grid saying what its filters hide.
    TEmptyListHint *EmptyHint() const { return m_hint; }

protected:
    void rowFocused(const QModelIndex &current) override;
    void listRead() override;

private:
    void updateHint();

    QTreeView *m_customerPanel = nullptr;
    TRecordPanelModel *m_lnkCustomerModel = nullptr;
    TEmptyListHint *m_hint = nullptr;
};
