#pragma once

#include "core/shell/IOperatorMessages.h"

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QPushButton;
class QSortFilterProxyModel;
class TLblDBLookupComboBox;
class TLblTextEdit;
class TQueryRowsModel;

// "Dodaj kontrahenta do WF-Maga": a new WF-MAG contractor from the values the
// caller gives (a shop customer's billing data). "Zapisz" checks for a
// contractor with the same tax number (and name), then inserts the
// contractor with the next free id in one transaction; the dialog closes
// with OK only when the insert went through.
class TfCustomerAdd : public QDialog
{
    Q_OBJECT
public:
    // firmId: the WF-MAG firm's id as text (a number).
    TfCustomerAdd(QWidget *owner, const QString &firmId, const QString &email, const QString &countrySymbol, const QString &town,
                  const QString &postCode, const QString &street, const QString &taxNumber, const QString &fullName,
                  const QString &name, const QSqlDatabase &msConnection);
    ~TfCustomerAdd() override;

    // The new contractor's id; -1 until an insert succeeded.
    int NewContractorId() const { return m_newId; }
    // The chosen country's symbol (the given one while no other was chosen).
    QString CountrySymbol() const { return m_countrySymbol; }
    TQueryRowsModel *Countries() const { return m_countries; }

    // "Zapisz" (also the default button).
    void Save();

    TLblTextEdit *cxTxtEdtNazwa = nullptr;
    TLblTextEdit *cxTxtEdtNazwaPelna = nullptr;
    TLblTextEdit *cxTxtEdtNIP = nullptr;
    TLblTextEdit *cxTxtEdtUlica = nullptr;
    TLblTextEdit *cxTxtEdtKodPocztowy = nullptr;
    TLblTextEdit *cxTxtEdtMiejscowosc = nullptr;
    TLblTextEdit *cxTxtEdtEmail = nullptr;
    TLblDBLookupComboBox *cxLkpCmbKraj = nullptr;
    QCheckBox *cxChkOdbiorca = nullptr;
    QCheckBox *cxChkDostawca = nullptr;
    QPushButton *cxBtnSave = nullptr;
    QPushButton *cxBtnCancel = nullptr;

    static const char *const kFormName;
    static const char *const kCountriesSql;
    static const char *const kInsertSql;

    // The text shown when another workstation took the same contractor id
    // at the same moment (nothing was written).
    static QString KeyCollisionText();

private:
    void loadCountries();
    // Runs the insert batch in a transaction; the new id, or -1 with error
    // (keyCollision set when the id was taken meanwhile).
    int insertContractor(QString &error, bool &keyCollision);
    MessageBoxAnswer box(const QString &text, MessageBoxStyle style, const QString &caption);

    QSqlDatabase m_conn;
    QString m_firmId;
    QString m_countrySymbol;
    int m_newId = -1;
    TQueryRowsModel *m_countries;
    QSortFilterProxyModel *m_countriesSorted;
};
