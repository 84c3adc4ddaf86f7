#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QPushButton;
class QSortFilterProxyModel;
class QSqlQueryModel;
class QTableView;
class TOBJIni;

// " Wybierz firmę": the WF-MAG firms the operator may work in (with
// onlyConfigured, those with settings for this shop). Position, size and the
// grid's columns are kept in the UI settings file under the dialog's name.
class TfFirmChange : public QDialog
{
    Q_OBJECT
public:
    TfFirmChange(QWidget *owner, bool onlyConfigured, TOBJIni *uiSettings, int operatorId, const QSqlDatabase &connection,
                 const QString &shopId);
    ~TfFirmChange() override;

    // ID_FIRMY of the focused row; 0 when the list is empty.
    int SelectedFirmId() const;

    QTableView *cxGrdFirms() const { return m_grid; }
    QSqlQueryModel *msQryFirms() const { return m_model; }
    QSortFilterProxyModel *FirmsProxy() const { return m_proxy; }
    QPushButton *cxBtnOK() const { return m_ok; }
    QPushButton *cxBtnCancel() const { return m_cancel; }
    QString QueryError() const { return m_queryError; }

    static constexpr int kColId = 0, kColNazwa = 1, kColNazwaPelna = 2;

private:
    TOBJIni *m_ini;
    QSqlQueryModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QTableView *m_grid = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_queryError;
};
