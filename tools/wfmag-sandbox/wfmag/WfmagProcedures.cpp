// WF-MAG's stored procedures for customer orders, as native bodies. Every read
// and write goes through the calling session, so the procedures join the
// caller's transaction; when the caller has none, each call runs in a
// transaction of its own that is rolled back when the call fails half-way.

#include "tools/wfmag-sandbox/wfmag/WfmagDatabase.h"
#include "tools/wfmag-sandbox/wfmag/WfmagInternal.h"

#include <algorithm>

namespace wfmag::detail {

namespace {

using namespace wfmag::sql;

// Builds a parameter declaration. length matters only for sized types such as VarChar; a length of
// 0 is passed for the others. Only output parameters set output to true.
ProcedureParamDecl decl(const QString &name, SqlType type, int length = 0, bool output = false)
{
    ProcedureParamDecl d;
    d.name = name;
    d.type.type = type;
    d.type.length = length;
    d.output = output;
    return d;
}

// Decimal declarations carry precision and scale instead of a length and are always input
// parameters.
ProcedureParamDecl declDecimal(const QString &name, int precision, int scale)
{
    ProcedureParamDecl d;
    d.name = name;
    d.type.type = SqlType::Decimal;
    d.type.precision = precision;
    d.type.scale = scale;
    return d;
}

// A call in progress: its arguments, its runner and its error reporting.
class Call
{
public:
    // m_db runs on the caller's session, so every statement of the body sees the caller's open
    // transaction and temporary state.
    Call(ProcedureCall &call, const QString &procName)
        : m_call(call)
        , m_proc(procName)
        , m_db(call.session)
    {
    }

    // Positions beyond the arguments actually passed yield one shared default-constructed Value.
    // Bodies can therefore read trailing parameters the caller left out without bounds checks.
    const Value &arg(int i) const
    {
        static const Value missing;
        return i < m_call.params.size() ? m_call.params[i].value : missing;
    }
    Param argParam(int i, const QString &name) const { return param(name, arg(i)); }
    // Writes an output value but keeps the declared type of the parameter slot, so the caller gets
    // back the type it declared. An index past the passed arguments is ignored.
    void setOutput(int i, const Value &v)
    {
        if (i >= m_call.params.size())
            return;
        Value out = v;
        out.type = m_call.params[i].value.type;
        m_call.params[i].value = out;
    }
    Runner &db() { return m_db; }
    Session &session() { return m_call.session; }
    QVector<Item> &out() { return m_call.out; }

    // Like RAISERROR(text, 16, 1): the message goes to the client, the
    // procedure ends with a non-zero status.
    int fail(const QString &text)
    {
        // The rollback runs before the message is queued, so the message is the last item the
        // client sees. The returned 1 becomes the procedure's status.
        rollbackOwn();
        Item m;
        m.kind = Item::Message;
        m.number = 50000;
        m.state = 1;
        m.severity = 16;
        m.text = text;
        m.procName = m_proc;
        m.line = 1;
        m_call.out.append(m);
        return 1;
    }

    // A statement of the body failed: pass the server's messages on.
    int failed()
    {
        // The server's error items and text are read first, then the call's own transaction is
        // rolled back. With no structured items, fail() wraps the text instead; m_own is already
        // false then, so no second rollback is sent.
        const QVector<Item> errors = m_db.errorItems();
        const QString text = m_db.error();
        rollbackOwn();
        if (errors.isEmpty()) {
            return fail(text);
        }
        for (const Item &e : errors)
            m_call.out.append(e);
        return 1;
    }

    bool begin()
    {
        // A transaction is started only when the session has none. Inside a caller's transaction
        // the body joins it, and the caller keeps control of commit and rollback.
        m_own = m_call.session.transactionCount() == 0;
        return !m_own || m_db.run(QStringLiteral("begin tran"));
    }

    bool commit()
    {
        // When the caller owns the transaction, nothing is committed here.
        if (!m_own)
            return true;
        // m_own is cleared before the commit runs, so failed() after a failed commit sends no
        // rollback of its own.
        m_own = false;
        return m_db.run(QStringLiteral("commit tran"));
    }

private:
    void rollbackOwn()
    {
        // Rolls back only a transaction this call began, and at most once, because m_own is
        // cleared first.
        if (m_own) {
            m_own = false;
            Runner r(m_call.session);
            r.run(QStringLiteral("rollback tran"));
        }
    }

    ProcedureCall &m_call;
    QString m_proc;
    Runner m_db;
    // True only between a begin() that opened a transaction and the following commit or rollback.
    bool m_own = false;
};

// Used in error messages, where a NULL argument is shown as the word NULL.
QString argText(const Value &v)
{
    return isNull(v) ? QStringLiteral("NULL") : toText(v).trimmed();
}

// ---------------------------------------------------------------------------
// dbo.RM_DodajZamowienie: a new customer order in the buffer (not confirmed).
// Arguments: firm, contractor, warehouse, kind of registration (stored in TYP
// until the order is confirmed), date (day number), semaphore (operator who
// holds the order), registration mode, 'Netto' or 'Brutto'. Answers one row
// with the new order's id.
int addOrder(ProcedureCall &pc)
{
    Call c(pc, QStringLiteral("RM_DodajZamowienie"));
    // The positions follow the @parameter order declared for dbo.RM_DodajZamowienie in
    // orderProcedures; changing one requires changing the other.
    enum { Firm, Contractor, Warehouse, Kind, Date, Semaphore, Mode, GrossNet };

    // All checks come before begin(), so a rejected call has nothing to roll back.
    if (isNull(c.arg(Warehouse)))
        return c.fail(QStringLiteral("Nie podano magazynu zamówienia."));
    Rows rows;
    if (!c.db().run(QStringLiteral("select ID_FIRMY from dbo.MAGAZYN where ID_MAGAZYNU = @m"),
                    {c.argParam(Warehouse, QStringLiteral("@m"))}, &rows))
        return c.failed();
    if (rows.isEmpty())
        return c.fail(QStringLiteral("Magazyn o identyfikatorze %1 nie istnieje.").arg(argText(c.arg(Warehouse))));
    // The order's firm comes from the warehouse. For example, passing firm 2 with a warehouse of
    // firm 1 is rejected.
    const qint64 warehouseFirm = toInt(rows[0][0]);
    if (isNull(c.arg(Firm)) || toInt(c.arg(Firm)) != warehouseFirm)
        return c.fail(QStringLiteral("Magazyn %1 nie należy do firmy %2.").arg(argText(c.arg(Warehouse)), argText(c.arg(Firm))));

    if (isNull(c.arg(Contractor)))
        return c.fail(QStringLiteral("Nie podano kontrahenta zamówienia."));
    if (!c.db().run(QStringLiteral("select ID_FIRMY from dbo.KONTRAHENT where ID_KONTRAHENTA = @k"),
                    {c.argParam(Contractor, QStringLiteral("@k"))}, &rows))
        return c.failed();
    if (rows.isEmpty())
        return c.fail(QStringLiteral("Kontrahent o identyfikatorze %1 nie istnieje.").arg(argText(c.arg(Contractor))));
    // The contractor is compared against the warehouse's firm, not the firm argument, though the
    // two are already known to be equal.
    if (toInt(rows[0][0]) != warehouseFirm)
        return c.fail(
            QStringLiteral("Kontrahent %1 nie należy do firmy %2.").arg(argText(c.arg(Contractor)), argText(c.arg(Firm))));

    // Day numbers of 0 or below are refused, so a date before or on kDayZero cannot be stored.
    if (isNull(c.arg(Date)) || toInt(c.arg(Date)) <= 0)
        return c.fail(QStringLiteral("Nie podano daty zamówienia."));

    // Empty or any letter case of "netto" becomes "Netto", and any case of "brutto" becomes
    // "Brutto". For example, "BRUTTO" is stored as "Brutto" and "x" is rejected.
    QString grossNet = toText(c.arg(GrossNet)).trimmed();
    if (grossNet.compare(QLatin1String("Netto"), Qt::CaseInsensitive) == 0 || grossNet.isEmpty())
        grossNet = QStringLiteral("Netto");
    else if (grossNet.compare(QLatin1String("Brutto"), Qt::CaseInsensitive) == 0)
        grossNet = QStringLiteral("Brutto");
    else
        return c.fail(
            QStringLiteral("Niepoprawny sposób liczenia zamówienia: '%1' (oczekiwano 'Netto' lub 'Brutto').").arg(grossNet));

    // Opens the call's own transaction only when the caller has none.
    if (!c.begin())
        return c.failed();
    // A NULL kind is stored as 2 in TYP while the order is unconfirmed. confirmOrder later writes
    // its own kind.
    const QVector<Param> params = {
        c.argParam(Firm, QStringLiteral("@f")),
        c.argParam(Warehouse, QStringLiteral("@m")),
        c.argParam(Contractor, QStringLiteral("@k")),
        param(QStringLiteral("@typ"), intValue(isNull(c.arg(Kind)) ? 2 : toInt(c.arg(Kind)), SqlType::TinyInt)),
        c.argParam(Date, QStringLiteral("@d")),
        param(QStringLiteral("@s"), intValue(toInt(c.arg(Semaphore)))),
        param(QStringLiteral("@tr"), intValue(toInt(c.arg(Mode)), SqlType::TinyInt)),
        param(QStringLiteral("@bn"), textValue(grossNet)),
    };
    // FLAGA_STANU 0 marks the order as unconfirmed; addOrderItem and confirmOrder test that
    // column. The new id is selected in the same batch through scope_identity, so it belongs to
    // this insert.
    if (!c.db().run(QStringLiteral("insert into dbo.ZAMOWIENIE (ID_FIRMY, ID_MAGAZYNU, ID_KONTRAHENTA, TYP, DATA, SEMAFOR,"
                                   " TRYB_REJESTRACJI, BRUTTO_NETTO, FLAGA_STANU, STAN_REALIZ)\n"
                                   "values (@f, @m, @k, @typ, @d, @s, @tr, @bn, 0, 'N')\n"
                                   "select ID_ZAMOWIENIA = cast(scope_identity() as int)"),
                    params, &rows))
        return c.failed();
    // A missing id makes fail() roll back the call's own insert.
    if (rows.isEmpty() || isNull(rows[0][0]))
        return c.fail(QStringLiteral("Nie udało się zapisać zamówienia."));
    const qint64 newId = toInt(rows[0][0]);
    // The result set is built only after the commit has succeeded.
    if (!c.commit())
        return c.failed();

    // One row with one non-null int column, ID_ZAMOWIENIA.
    Item result;
    result.kind = Item::ResultSet;
    Column col;
    col.name = QStringLiteral("ID_ZAMOWIENIA");
    col.type.type = SqlType::Int;
    col.nullable = false;
    result.columns = {col};
    result.rows = {{intValue(newId)}};
    c.out().append(result);
    return 0;
}

// ---------------------------------------------------------------------------
// dbo.RM_DodajPozycjeZamowienia: a position of an order that is not confirmed
// yet. Goods reserve DO_REZERWACJI (times the unit factor) of the article's
// stock; services reserve nothing. The order's net and gross values grow by
// the position's value.
int addOrderItem(ProcedureCall &pc)
{
    // Positions follow the 19 @parameters declared for dbo.RM_DodajPozycjeZamowienia. The numeric
    // positions also name the @x<n> SQL parameters below; for example, Realised = 5 becomes @x5.
    Call c(pc, QStringLiteral("RM_DodajPozycjeZamowienia"));
    enum {
        PositionId,
        OrderId,
        ArticleId,
        VatCode,
        Ordered,
        Realised,
        Reserved,
        ToReserve,
        NetPrice,
        GrossPrice,
        NetPriceCur,
        GrossPriceCur,
        Factor,
        Unit,
        Markup,
        Description,
        MarkupSign,
        Mode,
        DeliveryId
    };

    // Only id 0 is accepted; any other value is treated as an existing position and refused.
    if (toInt(c.arg(PositionId)) != 0)
        return c.fail(QStringLiteral("Pozycja %1 już istnieje; ta procedura dodaje tylko nowe pozycje (identyfikator 0).")
                          .arg(argText(c.arg(PositionId))));
    if (isNull(c.arg(OrderId)))
        return c.fail(QStringLiteral("Nie podano zamówienia."));
    Rows rows;
    // NUMER is read only to name the order in the refusal message.
    if (!c.db().run(QStringLiteral("select ID_MAGAZYNU, FLAGA_STANU, isnull(NUMER, '') from dbo.ZAMOWIENIE"
                                   " where ID_ZAMOWIENIA = @z"),
                    {c.argParam(OrderId, QStringLiteral("@z"))}, &rows))
        return c.failed();
    if (rows.isEmpty())
        return c.fail(QStringLiteral("Zamówienie o identyfikatorze %1 nie istnieje.").arg(argText(c.arg(OrderId))));
    const qint64 orderWarehouse = toInt(rows[0][0]);
    // A non-zero FLAGA_STANU means confirmed, and confirmed orders take no new positions.
    if (toInt(rows[0][1]) != 0)
        return c.fail(QStringLiteral("Zamówienie %1 jest już zatwierdzone; nie można dodać do niego pozycji.")
                          .arg(toText(rows[0][2]).trimmed()));

    if (isNull(c.arg(ArticleId)))
        return c.fail(QStringLiteral("Nie podano artykułu."));
    // The unit and factor come from the article's sales unit when it has one, otherwise from its
    // base unit. The left join leaves both NULL when no unit row matches.
    if (!c.db().run(
            QStringLiteral("select a.ID_MAGAZYNU, a.VAT_SPRZEDAZY, a.RODZAJ, j.SKROT, j.PRZELICZNIK, a.INDEKS_KATALOGOWY\n"
                           "from dbo.ARTYKUL a\n"
                           "left join dbo.JEDNOSTKA j on (j.ID_JEDNOSTKI = isnull(a.ID_JEDNOSTKI_SPRZ, a.ID_JEDNOSTKI))\n"
                           "where a.ID_ARTYKULU = @a"),
            {c.argParam(ArticleId, QStringLiteral("@a"))}, &rows))
        return c.failed();
    if (rows.isEmpty())
        return c.fail(QStringLiteral("Artykuł o identyfikatorze %1 nie istnieje.").arg(argText(c.arg(ArticleId))));
    const QVector<Value> article = rows[0];
    // An article from another warehouse than the order's is refused.
    if (toInt(article[0]) != orderWarehouse)
        return c.fail(QStringLiteral("Artykuł %1 nie należy do magazynu zamówienia.").arg(toText(article[5]).trimmed()));
    // RODZAJ is compared after trimming and without letter case; only "Usługa" marks a service.
    const bool isService = toText(article[2]).trimmed().compare(QStringLiteral("Usługa"), Qt::CaseInsensitive) == 0;

    if (isNull(c.arg(Ordered)) || toDouble(c.arg(Ordered)) <= 0)
        return c.fail(QStringLiteral("Ilość zamówiona musi być większa od zera."));
    if (isNull(c.arg(NetPrice)) || isNull(c.arg(GrossPrice)))
        return c.fail(QStringLiteral("Nie podano ceny pozycji."));
    if (toDouble(c.arg(NetPrice)) < 0 || toDouble(c.arg(GrossPrice)) < 0)
        return c.fail(QStringLiteral("Cena pozycji nie może być ujemna."));

    // An empty VAT code defaults to the article's sales code. The lookup only confirms the code
    // exists in dbo.STAWKA_VAT; the rate is not used afterwards.
    QString vatCode = toText(c.arg(VatCode)).trimmed();
    if (vatCode.isEmpty())
        vatCode = toText(article[1]).trimmed();
    if (!c.db().run(QStringLiteral("select STAWKA from dbo.STAWKA_VAT where KOD_VAT = @v"),
                    {param(QStringLiteral("@v"), textValue(vatCode))}, &rows))
        return c.failed();
    if (rows.isEmpty())
        return c.fail(QStringLiteral("Nieznany kod stawki VAT: '%1'.").arg(vatCode));

    QString unit = toText(c.arg(Unit)).trimmed();
    if (unit.isEmpty())
        unit = toText(article[3]).trimmed();
    // A NULL or non-positive factor falls back to the unit's factor, or to 1 as decimal(16,6) when
    // the article has no unit.
    Value factor = c.arg(Factor);
    if (isNull(factor) || toDouble(factor) <= 0)
        factor = isNull(article[4]) ? decimalValue(QStringLiteral("1"), 16, 6) : article[4];
    // Services reserve nothing, and a negative amount to reserve counts as 0 when deciding whether
    // stock is reserved.
    const double toReserve = isService ? 0.0 : std::max(0.0, toDouble(c.arg(ToReserve)));

    // The next LP is one above the order's highest. An order with positions 1 and 2 gets 3; an
    // order with none gets 1.
    if (!c.db().run(QStringLiteral("select isnull(max(LP), 0) + 1 from dbo.POZYCJA_ZAMOWIENIA where ID_ZAMOWIENIA = @z"),
                    {c.argParam(OrderId, QStringLiteral("@z"))}, &rows))
        return c.failed();
    const qint64 lp = rows.isEmpty() ? 1 : toInt(rows[0][0], 1);

    if (!c.begin())
        return c.failed();

    // Unset optional decimals become 0 as decimal(16,6) under the name @x<i>. That name must match
    // the @x markers in the insert text.
    auto zeroIfNull = [&](int i) {
        return isNull(c.arg(i)) ? param(QStringLiteral("@x%1").arg(i), decimalValue(QStringLiteral("0"), 16, 6))
                                : c.argParam(i, QStringLiteral("@x%1").arg(i));
    };
    // A service always stores DO_REZERWACJI 0. A delivery id is passed only when positive,
    // otherwise NULL; a missing description is a typed NULL VarChar.
    QVector<Param> params = {
        c.argParam(OrderId, QStringLiteral("@z")),
        param(QStringLiteral("@lp"), intValue(lp)),
        c.argParam(ArticleId, QStringLiteral("@a")),
        param(QStringLiteral("@vat"), textValue(vatCode)),
        c.argParam(Ordered, QStringLiteral("@ile")),
        zeroIfNull(Realised),
        param(QStringLiteral("@doRez"), isService ? decimalValue(QStringLiteral("0"), 16, 6) : c.arg(ToReserve)),
        c.argParam(NetPrice, QStringLiteral("@cn")),
        c.argParam(GrossPrice, QStringLiteral("@cb")),
        zeroIfNull(NetPriceCur),
        zeroIfNull(GrossPriceCur),
        param(QStringLiteral("@prz"), factor),
        param(QStringLiteral("@jm"), textValue(unit)),
        zeroIfNull(Markup),
        param(QStringLiteral("@zn"), intValue(toInt(c.arg(MarkupSign)), SqlType::TinyInt)),
        param(QStringLiteral("@opis"), isNull(c.arg(Description)) ? nullValue(SqlType::VarChar) : c.arg(Description)),
        param(QStringLiteral("@tr"), intValue(toInt(c.arg(Mode)), SqlType::TinyInt)),
        param(QStringLiteral("@dost"), toInt(c.arg(DeliveryId)) > 0 ? c.arg(DeliveryId) : nullValue()),
    };
    // Reserved on the position: what was reserved before plus what this call reserves.
    const QString reservedExpr = toReserve > 0 ? QStringLiteral("isnull(@x%1, 0) + @doRez * @prz").arg(int(Reserved))
                                               : QStringLiteral("isnull(@x%1, 0)").arg(int(Reserved));
    // Appended separately because reservedExpr reads it. For example, 2 already reserved, 3 to
    // reserve and factor 10 give ZAREZERWOWANO = 2 + 3 * 10 = 32.
    params << (isNull(c.arg(Reserved))
                   ? param(QStringLiteral("@x%1").arg(int(Reserved)), decimalValue(QStringLiteral("0"), 16, 6))
                   : c.argParam(Reserved, QStringLiteral("@x%1").arg(int(Reserved))));

    // The %1..%5 markers become @x5, the reserved expression, @x10, @x11 and @x14, the Realised,
    // NetPriceCur, GrossPriceCur and Markup positions.
    if (!c.db().run(QStringLiteral("insert into dbo.POZYCJA_ZAMOWIENIA (ID_ZAMOWIENIA, LP, ID_ARTYKULU, KOD_VAT, ZAMOWIONO,"
                                   " ZREALIZOWANO, ZAREZERWOWANO, DO_REZERWACJI, CENA_NETTO, CENA_BRUTTO, CENA_NETTO_WAL,"
                                   " CENA_BRUTTO_WAL, PRZELICZNIK, JEDNOSTKA, NARZUT, ZNAK_NARZUTU, OPIS, TRYB_REJESTRACJI,"
                                   " ID_DOSTAWY_REZ)\n"
                                   "values (@z, @lp, @a, @vat, @ile, @x%1, %2, @doRez, @cn, @cb, @x%3, @x%4, @prz, @jm, @x%5,"
                                   " @zn, @opis, @tr, @dost)")
                        .arg(int(Realised))
                        .arg(reservedExpr)
                        .arg(int(NetPriceCur))
                        .arg(int(GrossPriceCur))
                        .arg(int(Markup)),
                    params))
        return c.failed();

    // Only goods with something to reserve raise the article's reserved quantity. The increase
    // uses the same doRez * factor as the position and happens in the same transaction.
    if (toReserve > 0) {
        if (!c.db().run(QStringLiteral("update dbo.ARTYKUL set ZAREZERWOWANO = ZAREZERWOWANO + @doRez * @prz"
                                       " where ID_ARTYKULU = @a"),
                        {c.argParam(ArticleId, QStringLiteral("@a")), param(QStringLiteral("@doRez"), c.arg(ToReserve)),
                         param(QStringLiteral("@prz"), factor)}))
            return c.failed();
    }

    // Each product is rounded to 2 decimals before it is added. For example, 3 units at 1.235 net
    // add 3.71 to WARTOSC_NETTO.
    if (!c.db().run(QStringLiteral("update dbo.ZAMOWIENIE set"
                                   " WARTOSC_NETTO = WARTOSC_NETTO + round(@ile * @cn, 2),"
                                   " WARTOSC_BRUTTO = WARTOSC_BRUTTO + round(@ile * @cb, 2)"
                                   " where ID_ZAMOWIENIA = @z"),
                    {c.argParam(OrderId, QStringLiteral("@z")), c.argParam(Ordered, QStringLiteral("@ile")),
                     c.argParam(NetPrice, QStringLiteral("@cn")), c.argParam(GrossPrice, QStringLiteral("@cb"))}))
        return c.failed();

    if (!c.commit())
        return c.failed();
    return 0;
}

// ---------------------------------------------------------------------------
// dbo.JL_PobierzFormatNumeracji_Server: the numbering format of a document type
// in a warehouse (a warehouse's own format before the firm's general one).
// Without a stored format: "<signature> %N/%M/%R", numbered monthly.
int numberingFormat(ProcedureCall &pc)
{
    // Reads only, so no transaction is opened. The last four positions are the output parameters
    // declared for this procedure.
    Call c(pc, QStringLiteral("JL_PobierzFormatNumeracji_Server"));
    enum { Firm, DocumentClass, TypeId, Warehouse, Format, Period, Param1, Param2 };

    Rows rows;
    // Matches rows for the warehouse or for all warehouses (NULL). Sorting ID_MAGAZYNU descending
    // puts a warehouse row ahead of NULL, so top 1 picks the warehouse's own format.
    if (!c.db().run(QStringLiteral("select top 1 FORMAT, OKRES_NUMERACJI, PARAMETR1, PARAMETR2\n"
                                   "from dbo.FORMAT_NUMERACJI\n"
                                   "where ID_FIRMY = @f and ID_TYPU = @t and (ID_MAGAZYNU = @m or ID_MAGAZYNU is null)\n"
                                   "order by ID_MAGAZYNU desc"),
                    {c.argParam(Firm, QStringLiteral("@f")), c.argParam(TypeId, QStringLiteral("@t")),
                     c.argParam(Warehouse, QStringLiteral("@m"))},
                    &rows))
        return c.failed();
    if (!rows.isEmpty()) {
        c.setOutput(Format, textValue(toText(rows[0][0])));
        c.setOutput(Period, intValue(toInt(rows[0][1]), SqlType::TinyInt));
        c.setOutput(Param1, intValue(toInt(rows[0][2]), SqlType::TinyInt));
        c.setOutput(Param2, intValue(toInt(rows[0][3]), SqlType::TinyInt));
        return 0;
    }
    // Fallback format: a document type with signature "ZO" gives "ZO %N/%M/%R", and an empty or
    // missing signature gives "%N/%M/%R".
    QString signature;
    if (!c.db().run(QStringLiteral("select SYGNATURA from dbo.TYP_DOKUMENTU_MAGAZYNOWEGO where ID_TYPU = @t"),
                    {c.argParam(TypeId, QStringLiteral("@t"))}, &rows))
        return c.failed();
    if (!rows.isEmpty())
        signature = toText(rows[0][0]).trimmed();
    c.setOutput(Format, textValue(signature.isEmpty() ? QStringLiteral("%N/%M/%R") : signature + QStringLiteral(" %N/%M/%R")));
    // Period 2 makes confirmOrder key counters by year and month. Param1 0 means no zero padding,
    // and Param2 0 means the counter is shared by all warehouses.
    c.setOutput(Period, intValue(2, SqlType::TinyInt));
    c.setOutput(Param1, intValue(0, SqlType::TinyInt));
    c.setOutput(Param2, intValue(0, SqlType::TinyInt));
    return 0;
}

// Expands %N (zero-padded to minDigits), %M (2-digit month), %R (full year), %r (2-digit year) and
// %S (warehouse symbol). Any other % sequence, and a % at the very end, is copied unchanged.
QString formatNumber(QString format, int number, const QDate &date, int minDigits, const QString &warehouseSymbol)
{
    // A blank format gets the default, and a format lacking %N gets " %N" appended, so the number
    // is always in the result.
    if (format.trimmed().isEmpty())
        format = QStringLiteral("%N/%M/%R");
    if (!format.contains(QLatin1String("%N")))
        format += QStringLiteral(" %N");
    QString result;
    for (int i = 0; i < format.size(); ++i) {
        const QChar ch = format[i];
        if (ch == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar code = format[i + 1];
            if (code == QLatin1Char('N')) {
                // With minDigits 3, number 7 becomes "007". With minDigits 0 there is no padding,
                // so 7 stays "7".
                result += QStringLiteral("%1").arg(number, minDigits, 10, QLatin1Char('0'));
                ++i;
                continue;
            }
            if (code == QLatin1Char('M')) {
                result += QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
                ++i;
                continue;
            }
            if (code == QLatin1Char('R')) {
                result += QString::number(date.year());
                ++i;
                continue;
            }
            if (code == QLatin1Char('r')) {
                result += QStringLiteral("%1").arg(date.year() % 100, 2, 10, QLatin1Char('0'));
                ++i;
                continue;
            }
            if (code == QLatin1Char('S')) {
                result += warehouseSymbol;
                ++i;
                continue;
            }
        }
        result += ch;
    }
    return result;
}

// ---------------------------------------------------------------------------
// dbo.RM_ZatwierdzZamowienie: confirms an order entered by RM_DodajZamowienie.
// A number "<auto>" takes the next number of the document type's counter for
// the order's period (and warehouse, when the format counts per warehouse);
// any other text is used as the number as it stands.
int confirmOrder(ProcedureCall &pc)
{
    // Positions follow the 28 @parameters declared for dbo.RM_ZatwierdzZamowienie in
    // orderProcedures.
    Call c(pc, QStringLiteral("RM_ZatwierdzZamowienie"));
    enum {
        OrderId,
        ContractorId,
        TypeId,
        Number,
        Format,
        Period,
        Param1,
        Param2,
        AutoNumber,
        Firm,
        Warehouse,
        Date,
        CompletionDate,
        Advance,
        Priority,
        ReservationMode,
        CustomerOrderNo,
        Kind,
        EmployeeId,
        CurrencyRate,
        CurrencyRateDate,
        CurrencySymbol,
        CurrencyDoc,
        StateFlag,
        Mode,
        Discount,
        DiscountSign,
        Remarks
    };

    if (isNull(c.arg(OrderId)))
        return c.fail(QStringLiteral("Nie podano zamówienia."));
    Rows rows;
    if (!c.db().run(QStringLiteral("select ID_FIRMY, ID_MAGAZYNU, DATA, FLAGA_STANU, isnull(NUMER, ''), ID_KONTRAHENTA\n"
                                   "from dbo.ZAMOWIENIE where ID_ZAMOWIENIA = @z"),
                    {c.argParam(OrderId, QStringLiteral("@z"))}, &rows))
        return c.failed();
    if (rows.isEmpty())
        return c.fail(QStringLiteral("Zamówienie o identyfikatorze %1 nie istnieje.").arg(argText(c.arg(OrderId))));
    const QVector<Value> order = rows[0];
    // An order with a non-zero FLAGA_STANU has already been confirmed and is refused.
    if (toInt(order[3]) != 0)
        return c.fail(QStringLiteral("Zamówienie %1 jest już zatwierdzone.").arg(toText(order[4]).trimmed()));
    const qint64 firm = toInt(order[0]);
    const qint64 warehouse = toInt(order[1]);
    // The firm argument is optional; when it is given, it must be the order's own firm.
    if (!isNull(c.arg(Firm)) && toInt(c.arg(Firm)) != firm)
        return c.fail(QStringLiteral("Zamówienie %1 nie należy do firmy %2.").arg(argText(c.arg(OrderId)), argText(c.arg(Firm))));
    if (isNull(c.arg(TypeId)))
        return c.fail(QStringLiteral("Brak typu dokumentu zamówienia (ZO) w firmie %1.").arg(firm));
    // The document type must belong to the order's firm; the query only checks that a row exists.
    if (!c.db().run(QStringLiteral("select SYGNATURA from dbo.TYP_DOKUMENTU_MAGAZYNOWEGO where ID_TYPU = @t and ID_FIRMY = @f"),
                    {c.argParam(TypeId, QStringLiteral("@t")), param(QStringLiteral("@f"), intValue(firm))}, &rows))
        return c.failed();
    if (rows.isEmpty())
        return c.fail(QStringLiteral("Typ dokumentu %1 nie istnieje w firmie %2.").arg(argText(c.arg(TypeId))).arg(firm));

    // A NULL contractor argument keeps the order's current contractor. Either way, the contractor
    // must exist.
    const Value contractor = isNull(c.arg(ContractorId)) ? order[5] : c.arg(ContractorId);
    if (!c.db().run(QStringLiteral("select ID_FIRMY from dbo.KONTRAHENT where ID_KONTRAHENTA = @k"),
                    {param(QStringLiteral("@k"), contractor)}, &rows))
        return c.failed();
    if (rows.isEmpty())
        return c.fail(QStringLiteral("Kontrahent o identyfikatorze %1 nie istnieje.").arg(argText(contractor)));

    // A NULL date keeps the stored day number. The converted QDate supplies the period key and the
    // %M, %R and %r fields.
    const Value dateValue = isNull(c.arg(Date)) ? order[2] : c.arg(Date);
    const QDate date = fromWfmagDate(int(toInt(dateValue)));
    if (!isNull(c.arg(CompletionDate)) && toInt(c.arg(CompletionDate)) < toInt(dateValue))
        return c.fail(QStringLiteral("Data realizacji nie może być wcześniejsza niż data zamówienia."));

    // Opened before the counter is read, so the counter update, the number check and the order
    // update commit or roll back together.
    if (!c.begin())
        return c.failed();

    QString number = toText(c.arg(Number)).trimmed();
    // An empty number or "<auto>" in any letter case asks for automatic numbering; any other text
    // is stored as given.
    const bool automatic = number.isEmpty() || number.compare(QLatin1String("<auto>"), Qt::CaseInsensitive) == 0;
    // For a manual number, the caller's sequence is kept. It is stored in NR_ZAMOWIENIA only when
    // positive.
    qint64 sequence = toInt(c.arg(AutoNumber));
    const QString format = toText(c.arg(Format));
    const int period = int(toInt(c.arg(Period), 2));
    if (automatic) {
        // Period 0 uses one counter for all time (empty key), 1 uses one per year ("yyyy"), and
        // any other value one per month ("yyyy-MM").
        const QString periodKey = period == 0   ? QString()
                                  : period == 1 ? date.toString(QStringLiteral("yyyy"))
                                                : date.toString(QStringLiteral("yyyy-MM"));
        // With Param2 = 1, each warehouse has its own counter; otherwise warehouse 0 stands for a
        // counter shared across the firm.
        const qint64 counterWarehouse = toInt(c.arg(Param2)) == 1 ? warehouse : 0;
        const QVector<Param> key = {param(QStringLiteral("@f"), intValue(firm)), c.argParam(TypeId, QStringLiteral("@t")),
                                    param(QStringLiteral("@m"), intValue(counterWarehouse)),
                                    param(QStringLiteral("@o"), textValue(periodKey))};
        if (!c.db().run(QStringLiteral("select OSTATNI_NUMER from dbo.LICZNIK_NUMERACJI"
                                       " where ID_FIRMY = @f and ID_TYPU = @t and ID_MAGAZYNU = @m and OKRES = @o"),
                        key, &rows))
            return c.failed();
        // The first number of a new counter key is 1, and a row is inserted for it. Otherwise the
        // last number goes up by one; for example, 41 becomes 42.
        if (rows.isEmpty()) {
            sequence = 1;
            QVector<Param> p = key;
            p << param(QStringLiteral("@n"), intValue(sequence));
            if (!c.db().run(
                    QStringLiteral("insert into dbo.LICZNIK_NUMERACJI (ID_FIRMY, ID_TYPU, ID_MAGAZYNU, OKRES, OSTATNI_NUMER)"
                                   " values (@f, @t, @m, @o, @n)"),
                    p))
                return c.failed();
        } else {
            sequence = toInt(rows[0][0]) + 1;
            QVector<Param> p = key;
            p << param(QStringLiteral("@n"), intValue(sequence));
            if (!c.db().run(QStringLiteral("update dbo.LICZNIK_NUMERACJI set OSTATNI_NUMER = @n"
                                           " where ID_FIRMY = @f and ID_TYPU = @t and ID_MAGAZYNU = @m and OKRES = @o"),
                            p))
                return c.failed();
        }
        QString symbol;
        // The warehouse symbol is looked up only when the format uses %S.
        if (format.contains(QLatin1String("%S"))) {
            if (!c.db().run(QStringLiteral("select SYMBOL from dbo.MAGAZYN where ID_MAGAZYNU = @m"),
                            {param(QStringLiteral("@m"), intValue(warehouse))}, &rows))
                return c.failed();
            if (!rows.isEmpty())
                symbol = toText(rows[0][0]).trimmed();
        }
        // Param1 supplies the minimum number of digits for %N.
        number = formatNumber(format, int(sequence), date, int(toInt(c.arg(Param1))), symbol);
    }
    // A number over 30 characters is refused, matching the 30-character @numer. Because the
    // counter was already changed, fail() rolls it back with the call's own transaction.
    if (number.size() > 30)
        return c.fail(QStringLiteral("Numer zamówienia '%1' jest dłuższy niż 30 znaków.").arg(number));
    // The number must be unique within the firm; the order itself is left out of the count.
    if (!c.db().run(
            QStringLiteral("select count(*) from dbo.ZAMOWIENIE where ID_FIRMY = @f and NUMER = @n and ID_ZAMOWIENIA <> @z"),
            {param(QStringLiteral("@f"), intValue(firm)), param(QStringLiteral("@n"), textValue(number)),
             c.argParam(OrderId, QStringLiteral("@z"))},
            &rows))
        return c.failed();
    if (!rows.isEmpty() && toInt(rows[0][0]) > 0)
        return c.fail(QStringLiteral("Numer zamówienia '%1' jest już użyty w tej firmie.").arg(number));

    // Uses the caller's value when it is non-NULL, otherwise the given default.
    auto orDefault = [&](int i, const Value &fallback) { return isNull(c.arg(i)) ? fallback : c.arg(i); };
    // A NULL kind becomes 1 and a NULL state flag becomes 1. With flag 1, FLAGA_STANU is non-zero,
    // so later calls treat the order as confirmed. The advance defaults to 0, the currency rate to
    // 1, and an employee is stored only when positive.
    const QVector<Param> params = {
        c.argParam(OrderId, QStringLiteral("@z")),
        param(QStringLiteral("@k"), contractor),
        c.argParam(TypeId, QStringLiteral("@t")),
        param(QStringLiteral("@typ"), intValue(isNull(c.arg(Kind)) ? 1 : toInt(c.arg(Kind)), SqlType::TinyInt)),
        param(QStringLiteral("@numer"), textValue(number)),
        param(QStringLiteral("@nr"), sequence > 0 ? intValue(sequence) : nullValue()),
        param(QStringLiteral("@auto"), intValue(automatic ? 1 : 0, SqlType::TinyInt)),
        param(QStringLiteral("@format"), textValue(format)),
        param(QStringLiteral("@okres"), intValue(period, SqlType::TinyInt)),
        param(QStringLiteral("@d"), dateValue),
        param(QStringLiteral("@dr"), c.arg(CompletionDate)),
        param(QStringLiteral("@flaga"), intValue(isNull(c.arg(StateFlag)) ? 1 : toInt(c.arg(StateFlag)), SqlType::TinyInt)),
        param(QStringLiteral("@zal"), orDefault(Advance, decimalValue(QStringLiteral("0"), 14, 2))),
        param(QStringLiteral("@prio"), intValue(toInt(c.arg(Priority), 1), SqlType::SmallInt)),
        param(QStringLiteral("@trez"), intValue(toInt(c.arg(ReservationMode), 1), SqlType::SmallInt)),
        param(QStringLiteral("@nrk"), c.arg(CustomerOrderNo)),
        param(QStringLiteral("@prac"), toInt(c.arg(EmployeeId)) > 0 ? c.arg(EmployeeId) : nullValue()),
        param(QStringLiteral("@kurs"), orDefault(CurrencyRate, decimalValue(QStringLiteral("1"), 14, 4))),
        param(QStringLiteral("@dkurs"), c.arg(CurrencyRateDate)),
        param(QStringLiteral("@wal"), textValue(toText(c.arg(CurrencySymbol)).trimmed())),
        param(QStringLiteral("@dwal"), intValue(toInt(c.arg(CurrencyDoc)), SqlType::TinyInt)),
        param(QStringLiteral("@tr"), intValue(toInt(c.arg(Mode)), SqlType::TinyInt)),
        param(QStringLiteral("@rabat"), orDefault(Discount, decimalValue(QStringLiteral("0"), 8, 4))),
        param(QStringLiteral("@znak"), intValue(toInt(c.arg(DiscountSign)), SqlType::TinyInt)),
        param(QStringLiteral("@uwagi"), c.arg(Remarks)),
    };
    // SEMAFOR is reset to 0, and STAN_REALIZ is set back to 'N' as the order becomes confirmed.
    if (!c.db().run(QStringLiteral("update dbo.ZAMOWIENIE set\n"
                                   "  ID_KONTRAHENTA = @k, ID_TYPU = @t, TYP = @typ, NUMER = @numer, NR_ZAMOWIENIA = @nr,\n"
                                   "  AUTONUMER = @auto, FORMAT_NUMERACJI = @format, OKRES_NUMERACJI = @okres,\n"
                                   "  DATA = @d, DATA_REALIZACJI = @dr, FLAGA_STANU = @flaga, STAN_REALIZ = 'N',\n"
                                   "  ZALICZKA = @zal, PRIORYTET = @prio, TRYB_REZERWACJI = @trez,\n"
                                   "  NR_ZAMOWIENIA_KLIENTA = @nrk, ID_PRACOWNIKA = @prac, PRZELICZNIK_WAL = @kurs,\n"
                                   "  DATA_KURS_WAL = @dkurs, SYM_WAL = @wal, DOK_WAL = @dwal, TRYB_REJESTRACJI = @tr,\n"
                                   "  RABAT_NARZUT = @rabat, ZNAK_RABATU = @znak, UWAGI = @uwagi, SEMAFOR = 0\n"
                                   "where ID_ZAMOWIENIA = @z"),
                    params))
        return c.failed();
    if (!c.commit())
        return c.failed();
    return 0;
}

} // namespace

// Builds the four native procedure definitions. Each parameter list must stay in the order of the
// matching body's enum. Only the last four parameters of JL_PobierzFormatNumeracji_Server are
// outputs.
QVector<ProcedureDef> orderProcedures()
{
    QVector<ProcedureDef> defs;

    ProcedureDef add;
    add.name = QStringLiteral("dbo.RM_DodajZamowienie");
    add.params = {decl(QStringLiteral("@id_firmy"), SqlType::Int),
                  decl(QStringLiteral("@id_kontrahenta"), SqlType::Int),
                  decl(QStringLiteral("@id_magazynu"), SqlType::Int),
                  decl(QStringLiteral("@typ"), SqlType::TinyInt),
                  decl(QStringLiteral("@data"), SqlType::Int),
                  decl(QStringLiteral("@semafor"), SqlType::Int),
                  decl(QStringLiteral("@trybrejestracji"), SqlType::TinyInt),
                  decl(QStringLiteral("@brutto_netto"), SqlType::VarChar, 10)};
    add.body = addOrder;
    defs << add;

    ProcedureDef item;
    item.name = QStringLiteral("dbo.RM_DodajPozycjeZamowienia");
    item.params = {decl(QStringLiteral("@id_poz_zamowienia"), SqlType::Int),
                   decl(QStringLiteral("@id_zamowienia"), SqlType::Int),
                   decl(QStringLiteral("@id_artykulu"), SqlType::Int),
                   decl(QStringLiteral("@kod_vat"), SqlType::VarChar, 3),
                   declDecimal(QStringLiteral("@zamowiono"), 16, 6),
                   declDecimal(QStringLiteral("@zrealizowano"), 16, 6),
                   declDecimal(QStringLiteral("@zarezerwowano"), 16, 6),
                   declDecimal(QStringLiteral("@do_rezerwacji"), 16, 6),
                   declDecimal(QStringLiteral("@cena_netto"), 14, 4),
                   declDecimal(QStringLiteral("@cena_brutto"), 14, 4),
                   declDecimal(QStringLiteral("@cena_netto_wal"), 14, 4),
                   declDecimal(QStringLiteral("@cena_brutto_wal"), 14, 4),
                   declDecimal(QStringLiteral("@przelicznik"), 16, 6),
                   decl(QStringLiteral("@jednostka"), SqlType::VarChar, 10),
                   declDecimal(QStringLiteral("@narzut"), 8, 4),
                   decl(QStringLiteral("@opis"), SqlType::VarChar, 500),
                   decl(QStringLiteral("@znak_narzutu"), SqlType::TinyInt),
                   decl(QStringLiteral("@trybrejestracji"), SqlType::TinyInt),
                   decl(QStringLiteral("@id_dostawy_rez"), SqlType::Int)};
    item.body = addOrderItem;
    defs << item;

    ProcedureDef format;
    format.name = QStringLiteral("dbo.JL_PobierzFormatNumeracji_Server");
    format.params = {decl(QStringLiteral("@id_firmy"), SqlType::Int),
                     decl(QStringLiteral("@rodzaj"), SqlType::TinyInt),
                     decl(QStringLiteral("@id_typu"), SqlType::Int),
                     decl(QStringLiteral("@id_magazynu"), SqlType::Int),
                     decl(QStringLiteral("@format_num"), SqlType::VarChar, 50, true),
                     decl(QStringLiteral("@okresnumeracji"), SqlType::TinyInt, 0, true),
                     decl(QStringLiteral("@parametr1"), SqlType::TinyInt, 0, true),
                     decl(QStringLiteral("@parametr2"), SqlType::TinyInt, 0, true)};
    format.body = numberingFormat;
    defs << format;

    ProcedureDef confirm;
    confirm.name = QStringLiteral("dbo.RM_ZatwierdzZamowienie");
    confirm.params = {decl(QStringLiteral("@id_zamowienia"), SqlType::Int),
                      decl(QStringLiteral("@id_kontrahenta"), SqlType::Int),
                      decl(QStringLiteral("@id_typu"), SqlType::Int),
                      decl(QStringLiteral("@numer"), SqlType::VarChar, 30),
                      decl(QStringLiteral("@format_num"), SqlType::VarChar, 50),
                      decl(QStringLiteral("@okresnumeracji"), SqlType::TinyInt),
                      decl(QStringLiteral("@parametr1"), SqlType::TinyInt),
                      decl(QStringLiteral("@parametr2"), SqlType::TinyInt),
                      decl(QStringLiteral("@autonumer"), SqlType::Int),
                      decl(QStringLiteral("@id_firmy"), SqlType::Int),
                      decl(QStringLiteral("@id_magazynu"), SqlType::Int),
                      decl(QStringLiteral("@data"), SqlType::Int),
                      decl(QStringLiteral("@data_realizacji"), SqlType::Int),
                      declDecimal(QStringLiteral("@zaliczka"), 14, 2),
                      decl(QStringLiteral("@priorytet_zamowienia"), SqlType::SmallInt),
                      decl(QStringLiteral("@trybrez"), SqlType::SmallInt),
                      decl(QStringLiteral("@nr_zamowienia_klienta"), SqlType::VarChar, 40),
                      decl(QStringLiteral("@typ"), SqlType::TinyInt),
                      decl(QStringLiteral("@id_pracownika"), SqlType::Int),
                      declDecimal(QStringLiteral("@przelicznik_wal"), 14, 4),
                      decl(QStringLiteral("@data_kurs_wal"), SqlType::Int),
                      decl(QStringLiteral("@sym_wal"), SqlType::VarChar, 3),
                      decl(QStringLiteral("@dok_wal"), SqlType::TinyInt),
                      decl(QStringLiteral("@flaga_stanu"), SqlType::TinyInt),
                      decl(QStringLiteral("@tryb_rejestracji"), SqlType::TinyInt),
                      declDecimal(QStringLiteral("@rabat_narzut"), 8, 4),
                      decl(QStringLiteral("@znak_rabatu"), SqlType::TinyInt),
                      decl(QStringLiteral("@uwagi"), SqlType::VarChar, 1000)};
    confirm.body = confirmOrder;
    defs << confirm;

    return defs;
}

} // namespace wfmag::detail
