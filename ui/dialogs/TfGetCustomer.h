#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class TCheckColumnsProxy;
class TQueryRowsModel;

// "Wybierz kontrahenta w WF-MAGU": the recipients of one WF-MAG firm. Opens
// on the first contractor whose NIP is the tax number it was given, the two
// compared by their digits ("521-200-90-46", "PL 5212009046" and "5212009046"
// are one NIP). When none is, no row is chosen and "Wybierz" stays disabled
// until the operator picks one: a guess would link the wrong contractor.
class TfGetCustomer : public QDialog
{
    Q_OBJECT
public:
    // firmId: the firm's id as text (a number; anything else lists nothing).
    TfGetCustomer(QWidget *owner, const QSqlDatabase &msConnection, const QString &firmId, const QString &taxNumber);
    ~TfGetCustomer() override;

    // The form a NIP is compared in: its letters and digits, upper case,
    // without a leading "PL" (empty when nothing is left).
    static QString NipKey(const QString &nip);

    // id_kontrahenta of the chosen (focused and selected) row; -1 when none.
    int FocusedContractorId() const;
    QVariant FocusedValue(const QString &field) const;
    // Focuses the row with this id; false when the list has none.
    bool FocusContractor(int contractorId);

    TQueryRowsModel *Model() const { return m_rows; }
    // The list's SQL as run (the recipient condition added).
    QString Sql() const { return m_sql; }

    QTableView *cxGrdCustomersDBTV = nullptr;
    QPushButton *cxBtnSelect = nullptr;
    QPushButton *cxBtnCancel = nullptr;

    static const char *const kFormName;
    static const char *const kSql;

private:
    void load(const QString &firmId);
    void focusByTaxNumber(const QString &taxNumber);
    void focusRow(int sourceRow);
    void choose();
    void columnsMenu(const QPoint &at);

    QSqlDatabase m_conn;
    QString m_sql;
    TQueryRowsModel *m_rows;
    TCheckColumnsProxy *m_checks;
    QSortFilterProxyModel *m_sorted;
};
