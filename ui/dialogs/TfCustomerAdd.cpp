/*
 * Shows the caller's contractor data in length-limited edits, with a country lookup and two role
 * boxes, and writes it to WF-MAG as a new dbo.kontrahent row. The constructor fills and lays out
 * the fields, loads the country list over the shared connection and restores the saved position;
 * the destructor stores the position again. Save first runs two duplicate checks on the
 * code-page-1250 forms of the name and the dash-free tax number. It then calls insertContractor,
 * which runs the insert batch inside a WFMagTransaction and returns the id the batch selects. Only
 * a positive id is kept in m_newId and closes the dialog with accept; every failure shows a
 * message box and leaves the dialog open.
 */
#include "ui/dialogs/TfCustomerAdd.h"

#include "core/erp/SqlRun.h"
#include "core/erp/WFMagFunctions.h"
#include "core/erp/WFMagText.h"
#include "core/erp/WFMagTransaction.h"
#include "ui/common/TLblDBLookupComboBox.h"
#include "ui/common/TLblTextEdit.h"
#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/FormPlacement.h"
#include "ui/dialogs/TQueryRowsModel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

const char *const TfCustomerAdd::kFormName = "fCustomerAdd";
const char *const TfCustomerAdd::kCountriesSql = "select * from dbo.KRAJE";
// The batch takes the next id as max(id_kontrahenta) + 1, and isnull makes an empty table give 1.
// For example, a highest id of 41 gives 42. It ends by selecting that id as a one-row result,
// which insertContractor reads from the first column of the first row. id_grupy and
// id_klasyfikacji are always 1; the other values come from the named placeholders bound by
// insertContractor.
const char *const TfCustomerAdd::kInsertSql =
    "begin tran\r\n"
    "\r\n"
    "declare\r\n"
    "  @newIDKontrahenta int\r\n"
    "\r\n"
    "select @newIDKontrahenta = max(id_kontrahenta) from dbo.kontrahent\r\n"
    "\r\n"
    "set @newIDKontrahenta = isnull(@newIDKontrahenta, 0) + 1\r\n"
    "\r\n"
    "insert into dbo.kontrahent\r\n"
    "  (id_kontrahenta, id_firmy, nazwa, nazwa_pelna, nip, nipl, ulica_lokal, kod_pocztowy, miejscowosc, sym_kraju, "
    "adres_email, odbiorca, dostawca, id_grupy, id_klasyfikacji)\r\n"
    "values (@newIDKontrahenta, :id_firmy, :nazwa, :nazwa_pelna, :nip, :nipl, :ulica_lokal, :kod_pocztowy, :miejscowosc, "
    ":sym_kraju, :adres_email, :odbiorca, :dostawca, 1, 1)\r\n"
    "\r\n"
    "select newIDKontrahenta = @newIDKontrahenta\r\n"
    "\r\n"
    "commit tran";

namespace {

// maxLength limits both typing and the initial value. Trimming happens before the cut, so spaces
// around a shop value do not use up the column length. Putting the cursor at 0 keeps the start of
// a long value in view.
TLblTextEdit *field(QWidget *parent, const char *name, const QString &caption, int maxLength, const QString &value)
{
    auto *e = new TLblTextEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetLabel(caption, lpLeft, 6);
    e->setMaxLength(maxLength);
    // Longer shop values are cut to what the WF-MAG column holds.
    e->setText(value.trimmed().left(maxLength));
    e->setCursorPosition(0);
    return e;
}

// A key violation of the insert: SQL Server's 2627 (primary key) or 2601
// (unique index), SQLSTATE 23000.
bool isKeyViolation(const QString &text, const QSqlError &error)
{
    // Either a phrase in the message text, matched case-insensitively, or one of the two native
    // codes is enough to count as a key violation.
    return text.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("duplicate key"), Qt::CaseInsensitive)
           || error.nativeErrorCode() == QLatin1String("2627") || error.nativeErrorCode() == QLatin1String("2601");
}

} // namespace

// Static, so the text is available without a dialog instance; Save shows it when insertContractor
// flags a collision.
QString TfCustomerAdd::KeyCollisionText()
{
    return QStringLiteral("W tej samej chwili inne stanowisko dodało kontrahenta o tym samym numerze w WF-MAGu.\r\n"
                          "Nic nie zostało zapisane. Spróbuj ponownie (Zapisz).");
}

// Only the country symbol is kept in a member; the other values go straight into the edits, so
// insertContractor reads whatever the operator has left in them. m_conn is a handle to the
// caller's connection, shared by the country query, the duplicate checks and the insert.
TfCustomerAdd::TfCustomerAdd(QWidget *owner, const QString &firmId, const QString &email, const QString &countrySymbol,
                             const QString &town, const QString &postCode, const QString &street, const QString &taxNumber,
                             const QString &fullName, const QString &name, const QSqlDatabase &msConnection)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_conn(msConnection)
    , m_firmId(firmId)
    , m_countrySymbol(countrySymbol.trimmed())
    , m_countries(new TQueryRowsModel(this))
    , m_countriesSorted(new QSortFilterProxyModel(this))
{
    setObjectName(QLatin1String(kFormName));
    setWindowTitle(QStringLiteral("Dodaj kontrahenta do WF-Maga"));

    cxTxtEdtNazwa = field(this, "cxTxtEdtNazwa", QStringLiteral("Nazwa: "), 50, name);
    cxTxtEdtNazwaPelna = field(this, "cxTxtEdtNazwaPelna", QStringLiteral("Nazwa pełna: "), 200, fullName);
    cxTxtEdtNIP = field(this, "cxTxtEdtNIP", QStringLiteral("NIP: "), 30, taxNumber);
    cxTxtEdtUlica = field(this, "cxTxtEdtUlica", QStringLiteral("Ulica i lokal:"), 50, street);
    cxTxtEdtKodPocztowy = field(this, "cxTxtEdtKodPocztowy", QStringLiteral("Kod pocztowy: "), 20, postCode);
    cxTxtEdtMiejscowosc = field(this, "cxTxtEdtMiejscowosc", QStringLiteral("Miejscowość: "), 50, town);
    cxTxtEdtEmail = field(this, "cxTxtEdtEmail", QStringLiteral("e-mail: "), 100, email);

    cxLkpCmbKraj = new TLblDBLookupComboBox(this);
    cxLkpCmbKraj->setObjectName(QStringLiteral("cxLkpCmbKraj"));
    cxLkpCmbKraj->SetLabel(QStringLiteral("Kraj: "), lpLeft, 6);
    cxLkpCmbKraj->setMaxVisibleItems(20);

    cxChkOdbiorca = new QCheckBox(QStringLiteral("Odbiorca"), this);
    cxChkOdbiorca->setObjectName(QStringLiteral("cxChkOdbiorca"));
    cxChkDostawca = new QCheckBox(QStringLiteral("Dostawca"), this);
    cxChkDostawca->setObjectName(QStringLiteral("cxChkDostawca"));

    const TDialogButtons footer = MakeDialogButtons(this, QStringLiteral("Zapisz"), QStringLiteral("cxBtnSave"));
    cxBtnSave = footer.accept;
    cxBtnCancel = footer.cancel;
    connect(cxBtnSave, &QPushButton::clicked, this, &TfCustomerAdd::Save);

    // Every edit's caption is its own label at its left: the column of edits
    // leaves room for the widest of them.
    TLblTextEdit *edits[] = {cxTxtEdtNazwa,       cxTxtEdtNazwaPelna,  cxTxtEdtNIP,  cxTxtEdtUlica,
                             cxTxtEdtKodPocztowy, cxTxtEdtMiejscowosc, cxTxtEdtEmail};
    // The margin starts from the country combo's label room, so its caption also fits beside the
    // column.
    int room = cxLkpCmbKraj->LabelRoom().left();
    for (TLblTextEdit *e : edits)
        room = std::max(room, e->LabelRoom().left());
    auto *column = new QVBoxLayout;
    column->setContentsMargins(room, 0, 0, 0);
    column->setSpacing(8);
    for (TLblTextEdit *e : edits) {
        e->setMinimumWidth(330);
        column->addWidget(e);
    }
    column->addWidget(cxLkpCmbKraj);
    auto *checks = new QHBoxLayout;
    checks->addWidget(cxChkOdbiorca);
    checks->addSpacing(16);
    checks->addWidget(cxChkDostawca);
    checks->addStretch(1);
    column->addLayout(checks);

    QHBoxLayout *buttons = footer.row;
    auto *main = new QVBoxLayout(this);
    main->addLayout(column);
    main->addSpacing(6);
    main->addLayout(buttons);
    // A fixed border: the dialog keeps the size of its fields.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // The list is loaded and the given symbol set before the handler is connected, so that first
    // SetKeyValue does not pass through the handler.
    loadCountries();
    connect(cxLkpCmbKraj, &TLblDBLookupComboBox::KeyValueChanged, this, [this](const QVariant &key) {
        // A null key is ignored, so m_countrySymbol only ever changes to a key the lookup actually
        // delivered.
        if (!key.isNull())
            m_countrySymbol = key.toString().trimmed();
    });

    // Only the position is restored; the fixed-size layout decides the size.
    FormPlacement::Restore(this, QLatin1String(kFormName), TOBJIni::pfPosition);
    cxTxtEdtNazwa->setFocus();
}

TfCustomerAdd::~TfCustomerAdd()
{
    FormPlacement::Save(this, QLatin1String(kFormName));
}

MessageBoxAnswer TfCustomerAdd::box(const QString &text, MessageBoxStyle style, const QString &caption)
{
    return TUI::ShowMessageBox(this, text, style, caption);
}

void TfCustomerAdd::loadCountries()
{
    QSqlQuery q(m_conn);
    QString error;
    // On failure the model is emptied and an error is shown. The proxy, the lookup and the key
    // value below are still set up, so the combo keeps the given symbol with an empty list.
    if (!SqlRun::Open(q, QString::fromUtf8(kCountriesSql), {}, &error)) {
        m_countries->Clear();
        box(QStringLiteral("Wystąpił błąd:\r\n") + error, MessageBoxStyle::ErrorOk, QStringLiteral("Błąd"));
    } else {
        m_countries->Load(q);
        SqlRun::Drain(q, &error);
    }
    m_countriesSorted->setSourceModel(m_countries);
    m_countriesSorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_countriesSorted->setSortLocaleAware(true);
    // std::max turns a negative index from FieldIndex into column 0, for both the sort column and
    // the key column.
    const int nameColumn = std::max(0, m_countries->FieldIndex(QStringLiteral("NAZWA")));
    m_countriesSorted->sort(nameColumn, Qt::AscendingOrder);
    cxLkpCmbKraj->SetLookup(m_countriesSorted, std::max(0, m_countries->FieldIndex(QStringLiteral("SYM_KRAJU"))), nameColumn);
    // The given symbol stays the value even when WF-MAG's list lacks it.
    cxLkpCmbKraj->SetKeyValue(m_countrySymbol);
}

void TfCustomerAdd::Save()
{
    // Reset first, so a failed attempt after an earlier one reports -1.
    m_newId = -1;
    const QString name = cxTxtEdtNazwa->text();
    const QString nip = cxTxtEdtNIP->text();
    // nipl is the tax number without dashes, e.g. 123-456-78-90 becomes 1234567890;
    // insertContractor derives it the same way.
    QString nipl = nip;
    nipl.remove(QLatin1Char('-'));

    // The values are compared as WF-MAG stores them (code page 1250).
    const QString storedName = WFMagText::ToCodePage1250(name);
    const QString storedNipl = WFMagText::ToCodePage1250(nipl);
    // A contractor matching both name and tax number stops the save without a question.
    if (WFMag::CountRecords(m_conn, QStringLiteral("id_kontrahenta"), QStringLiteral("dbo.kontrahent"),
                            QStringLiteral("nipl=:nipl and nazwa=:nazwa"),
                            {{QStringLiteral("nipl"), storedNipl}, {QStringLiteral("nazwa"), storedName}})
        > 0) {
        box(QStringLiteral("Kontrahent o takiej nazwie i NIPie już istnieje."), MessageBoxStyle::ErrorOk,
            QStringLiteral("Uwaga"));
        return;
    }
    // A match on the tax number alone only asks; the insert goes ahead only on Yes.
    if (WFMag::CountRecords(m_conn, QStringLiteral("id_kontrahenta"), QStringLiteral("dbo.kontrahent"),
                            QStringLiteral("nipl=:nipl"), {{QStringLiteral("nipl"), storedNipl}})
            > 0
        && box(QStringLiteral("Kontrahent o takim NIPie już istnieje. Dodać mimo to?"), MessageBoxStyle::QuestionYesNo,
               QStringLiteral("Uwaga"))
               != MessageBoxAnswer::Yes)
        return;

    QString error;
    bool collision = false;
    // collision separates a key violation from other errors, so the operator gets the retry text
    // instead of the server message.
    const int id = insertContractor(error, collision);
    if (id <= 0) {
        if (collision)
            box(KeyCollisionText(), MessageBoxStyle::ErrorOk, QStringLiteral("Uwaga"));
        else
            box(error.isEmpty() ? QStringLiteral("Nie udało się dodać kontrahenta do WF-MAGa.") : error, MessageBoxStyle::ErrorOk,
                QStringLiteral("Uwaga"));
        return;
    }
    // Set before accept, so the caller can read NewContractorId once exec returns.
    m_newId = id;
    accept();
}

int TfCustomerAdd::insertContractor(QString &error, bool &keyCollision)
{
    keyCollision = false;
    bool numeric = false;
    // A non-numeric firm id fails before any database work. For example, " 12 " parses to 12 after
    // trimming, while "abc" returns -1 with a message naming the raw value.
    const int firm = m_firmId.trimmed().toInt(&numeric);
    if (!numeric) {
        error = QStringLiteral("Nieprawidłowy identyfikator firmy WF-MAG: %1").arg(m_firmId);
        return -1;
    }
    QString nipl = cxTxtEdtNIP->text();
    nipl.remove(QLatin1Char('-'));
    // Every text value is converted to code page 1250 before binding, matching the form the
    // duplicate checks in Save compare; the firm is bound as an int and the checkboxes as 1 or 0.
    auto text = [](const QString &value) { return WFMagText::ToCodePage1250(value); };
    const SqlParams params = {
        {QStringLiteral(":id_firmy"), firm},
        {QStringLiteral(":nazwa"), text(cxTxtEdtNazwa->text())},
        {QStringLiteral(":nazwa_pelna"), text(cxTxtEdtNazwaPelna->text())},
        {QStringLiteral(":nip"), text(cxTxtEdtNIP->text())},
        {QStringLiteral(":nipl"), text(nipl)},
        {QStringLiteral(":ulica_lokal"), text(cxTxtEdtUlica->text())},
        {QStringLiteral(":kod_pocztowy"), text(cxTxtEdtKodPocztowy->text())},
        {QStringLiteral(":miejscowosc"), text(cxTxtEdtMiejscowosc->text())},
        {QStringLiteral(":sym_kraju"), text(m_countrySymbol)},
        {QStringLiteral(":adres_email"), text(cxTxtEdtEmail->text())},
        {QStringLiteral(":odbiorca"), cxChkOdbiorca->isChecked() ? 1 : 0},
        {QStringLiteral(":dostawca"), cxChkDostawca->isChecked() ? 1 : 0},
    };

    // The batch's own transaction sits inside this one: whatever fails in it
    // (the key taken by another workstation between the max and the insert,
    // a value the column refuses) is rolled back whole; only a batch that
    // ran through without any error is committed.
    QSqlDatabase conn = m_conn;
    WFMagTransaction tx(conn);
    if (!tx.Begin(&error))
        return -1;
    int id = -1;
    QSqlError lastError;
    {
        QSqlQuery q(conn);
        QString batchError;
        if (SqlRun::Open(q, QString::fromUtf8(kInsertSql), params, &batchError)) {
            // The first row's first column is the id selected at the end of the batch; the empty
            // loop then reads off any further rows of that result.
            if (q.isSelect() && q.next())
                id = q.value(0).toInt();
            while (q.isSelect() && q.next()) {
            }
            SqlRun::Drain(q, &batchError);
        }
        // Taken while q still exists; the query is destroyed at the end of this block.
        lastError = q.lastError();
        // Any batch error discards an id already read, so the transaction is rolled back even when
        // the final select ran.
        if (!batchError.isEmpty()) {
            error = batchError;
            keyCollision = isKeyViolation(batchError, lastError);
            id = -1;
        }
    }
    // Besides a failed batch, this also covers a batch that returned no row or a value that toInt
    // turns into 0.
    if (id <= 0) {
        tx.Rollback();
        if (error.isEmpty())
            error = QStringLiteral("Nie udało się dodać kontrahenta do WF-MAGa.");
        return -1;
    }
    // A failed commit returns -1 with the commit's error text; keyCollision stays false in that
    // case.
    if (!tx.Commit(&error))
        return -1;
    return id;
}
