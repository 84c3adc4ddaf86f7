// The sandbox's T-SQL engine, driven directly through its session contract.

#include "tests/support/WfmagOrderBatches.h"
#include "tests/wfmag-sandbox-engine/EngineTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace enginetest;

namespace {

// A small WF-MAG-like schema: the objects and columns the integrator's
// statements touch, with a few rows each.
const char *kSchema[] = {
    "CREATE TYPE T_ID_TYP FROM int NOT NULL",
    "create table dbo.uzytkownik (ID_UZYTKOWNIKA T_ID_TYP, IDENTYFIKATOR varchar(20) not null, HASLO varchar(40) null,"
    " constraint PK_UZYTKOWNIK primary key (ID_UZYTKOWNIKA))",
    "create table dbo.firma (ID_FIRMY T_ID_TYP primary key, NAZWA varchar(50) not null, NAZWA_PELNA varchar(200) null, MAG tinyint not null default 1)",
    "create table dbo.magazyn (ID_MAGAZYNU T_ID_TYP primary key, ID_FIRMY T_ID_TYP, NAZWA varchar(50) not null)",
    "create table dbo.UZYTKOWNIKGRUPY (ID_UZYTKOWNIKA T_ID_TYP, ID_GRUPY T_ID_TYP)",
    "create table dbo.GRUPAUZYTKOWNIKOW (ID_GRUPY T_ID_TYP, CZY_AKTYWNA tinyint not null)",
    "create table dbo.DOSTEP (ID_GRUPY T_ID_TYP, ID_FIRMY T_ID_TYP, PRAWO varchar(10) null)",
    "create table dbo.jednostka (ID_JEDNOSTKI T_ID_TYP primary key, SKROT varchar(10) not null, PRZELICZNIK decimal(16,4) not null)",
    "create table dbo.STAWKA_VAT (KOD_VAT varchar(3) primary key, STAWKA decimal(5,2) not null)",
    "create table dbo.ARTYKUL (ID_ARTYKULU int identity(1,1) primary key, ID_MAGAZYNU T_ID_TYP, NAZWA varchar(100) not null,"
    " NAZWA_ORYG varchar(100) null, INDEKS_KATALOGOWY varchar(20) not null, OPIS varchar(500) null, UWAGI varchar(500) null,"
    " PRODUCENT varchar(50) null, STAN decimal(16,4) not null default 0, ZAREZERWOWANO decimal(16,4) not null default 0,"
    " VAT_SPRZEDAZY varchar(3) null, ID_JEDNOSTKI int not null, ID_JEDNOSTKI_SPRZ int null, ID_KATEGORII_TREE int null,"
    " RODZAJ varchar(20) not null default 'Towar')",
    "create table dbo.CENA_ARTYKULU (ID_ARTYKULU int not null, ID_CENY int not null, CENA_NETTO decimal(14,4) null, CENA_BRUTTO decimal(14,4) null,"
    " constraint PK_CENA_ARTYKULU primary key (ID_ARTYKULU, ID_CENY))",
    "create table dbo.cena (ID_CENY int primary key, ID_FIRMY int not null, NAZWA varchar(50) not null)",
    "create table dbo.kontrahent (ID_KONTRAHENTA int primary key, ID_FIRMY int not null, NAZWA varchar(50) not null, NAZWA_PELNA varchar(200) null,"
    " NIP varchar(30) null, NIPL varchar(30) null, ULICA_LOKAL varchar(50) null, KOD_POCZTOWY varchar(20) null, MIEJSCOWOSC varchar(50) null,"
    " WOJEWODZTWO varchar(30) null, UWAGI varchar(500) null, SYM_KRAJU varchar(3) null, ADRES_EMAIL varchar(100) null,"
    " ODBIORCA tinyint not null default 0, DOSTAWCA tinyint not null default 0, ID_GRUPY int null, ID_KLASYFIKACJI int null)",
    "create table dbo.KRAJE (SYM_KRAJU varchar(3) primary key, NAZWA varchar(50) not null)",
    "create table dbo.ZAMOWIENIE (ID_ZAMOWIENIA int identity(1,1) primary key, ID_FIRMY int not null, ID_KONTRAHENTA int not null,"
    " ID_MAGAZYNU int not null, TYP int not null, DATA int not null, NUMER varchar(30) null, STAN_REALIZ char(1) null,"
    " STATUS_ZAM char(1) null, WARTOSC_BRUTTO decimal(14,2) not null default 0, SYM_WAL varchar(3) null, UWAGI varchar(1000) null)",
    "create table dbo.POZYCJA_ZAMOWIENIA (ID_ZAMOWIENIA int not null, ID_ARTYKULU int not null, ZAMOWIONO decimal(16,4) not null,"
    " CENA_NETTO decimal(14,4) not null, JEDNOSTKA varchar(10) not null)",
    "create table dbo.typ_dokumentu_magazynowego (ID_TYPU int primary key, ID_FIRMY int not null, SYGNATURA varchar(5) not null, RODZAJ varchar(30) not null)",
    "create table dbo.kategoria_artykulu_tree (ID_KATEGORII_TREE int primary key, ID_MAGAZYNU int not null, KOD_TREE varchar(60) not null,"
    " POZIOM int not null, NAZWA varchar(200) not null)",
    "create table dbo.pozycjakonfig (ID_POZYCJI int primary key, KOD varchar(25) not null)",
    "create table dbo.interfirmapozycja (ID_POZYCJI int not null, ID_FIRMY int not null, WARTOSC varchar(255) null)",
    "create table dbo.ARTYKUL_BLOB (ID_BLOBA int primary key, INDEKS_KATALOGOWY varchar(20) not null, NAZWA varchar(100) not null, ZDJECIE image null)",
    "create table dbo.DOKUMENT_HANDLOWY (ID_DOKUMENTU_HANDLOWEGO int primary key, NUMER varchar(30) not null, WARTOSC_BRUTTO decimal(14,2) not null,"
    " SYM_WAL varchar(3) null, DATA_WYSTAWIENIA int not null, TYP_DOKUMENTU char(1) not null)",
    "create table dbo.DOKUMENT_MAGAZYNOWY (ID_DOK_MAGAZYNOWEGO int primary key, ID_DOKUMENTU_HANDLOWEGO int null, NUMER varchar(30) not null,"
    " WARTOSC_BRUTTO decimal(14,2) not null, DATA int not null, RODZAJ_DOKUMENTU varchar(3) not null)",
    "create table dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO (ID_POZ_DOK_MAG int primary key, ID_DOK_MAGAZYNOWEGO int not null)",
    "create table dbo.TABELA_POWIAZAN_ZAMOWIEN (ID_ZAMOWIENIA int not null, ID_POZ_DOK_MAG int not null)",
};

// Rows loaded right after kSchema. The identity column of ARTYKUL numbers the four articles 1 to 4
// in insert order, so article 3 is the second 'SR-M8', the one in warehouse 2. The corpus
// expectations depend on these exact rows. Firm 0 and firm 3 are later removed by the firm
// queries, through "id_firmy > 0" and "MAG = 1". In the interfirmapozycja literal each "\\\\" of
// the C string is two backslashes in the SQL text, and the corpus expectation spells them the same
// way.
const char *kData[] = {
    "insert into uzytkownik values (1, 'ADMIN', 'ABC'), (2, 'Jan', 'DEF')",
    "insert into firma (ID_FIRMY, NAZWA, NAZWA_PELNA, MAG) values (0, 'wzorzec', null, 1), (1, 'Ostrolink', 'Ostrolink Sp. z o.o.', 1),"
    " (2, 'Druga', 'Druga firma', 1), (3, 'Bez magazynu', 'Bez', 0)",
    "insert into magazyn values (1, 1, 'Główny'), (2, 1, 'Aneks'), (3, 2, 'Drugi')",
    "insert into UZYTKOWNIKGRUPY values (1, 10), (2, 11)",
    "insert into GRUPAUZYTKOWNIKOW values (10, 1), (11, 0)",
    "insert into DOSTEP values (10, 1, 'R'), (10, 2, 'R'), (10, 3, 'R'), (11, 1, 'R')",
    "insert into jednostka values (1, 'szt.', 1), (2, 'opak.', 12)",
    "insert into STAWKA_VAT values ('23', 23), ('8', 8), ('zw', 0)",
    "insert into ARTYKUL (ID_MAGAZYNU, NAZWA, INDEKS_KATALOGOWY, OPIS, PRODUCENT, STAN, ZAREZERWOWANO, VAT_SPRZEDAZY, ID_JEDNOSTKI, ID_JEDNOSTKI_SPRZ, ID_KATEGORII_TREE, RODZAJ)"
    " values (1, 'Śruba M8', 'SR-M8', 'ocynk', 'Śrubex', 100, 5, '23', 1, null, 11, 'Towar'),"
    " (1, 'Nakrętka M8', 'NA-M8', null, null, 50, 0, '8', 1, 2, 11, 'Towar'),"
    " (2, 'Śruba M8', 'SR-M8', null, null, 30, 10, '23', 1, null, null, 'Towar'),"
    " (1, 'Transport', 'TRANSPORT', null, null, 0, 0, null, 1, null, 12, 'Usługa')",
    "insert into CENA_ARTYKULU values (1, 1, 10.00, 12.30), (1, 2, 9.00, 11.07), (2, 1, 1.50, 1.62), (4, 1, 20, 24.60)",
    "insert into cena values (1, 1, 'Detaliczna'), (2, 1, 'Hurtowa'), (3, 2, 'Inna')",
    "insert into kontrahent (ID_KONTRAHENTA, ID_FIRMY, NAZWA, NAZWA_PELNA, NIP, NIPL, MIEJSCOWOSC, ODBIORCA, DOSTAWCA)"
    " values (1, 1, 'Zenon', 'Zenon Sp.', '111-22', '11122', 'Łódź', 1, 0), (2, 1, 'Adam', 'Adam SA', '333', '333', 'Kraków', 1, 1),"
    " (3, 1, 'Łukasz', null, null, null, null, 0, 1), (4, 2, 'Obcy', null, null, null, null, 1, 0)",
    "insert into KRAJE values ('PL', 'Polska'), ('DE', 'Niemcy')",
    "insert into typ_dokumentu_magazynowego values (7, 1, 'ZO', 'Zamówienie'), (8, 1, 'ZD', 'Zamówienie'), (9, 2, 'ZO', 'Zamówienie')",
    "insert into kategoria_artykulu_tree values (10, 1, '001', 1, 'Złączne'), (11, 1, '001001', 2, 'Śruby'), (12, 1, '002', 1, 'Usługi'),"
    " (20, 2, '001', 1, 'Inne')",
    "insert into pozycjakonfig values (1, 'LokalSiecZdjecArt'), (2, 'Inna')",
    "insert into interfirmapozycja values (1, 1, '\\\\serwer\\zdjecia'), (1, 2, 'x'), (2, 1, 'y')",
    "insert into ARTYKUL_BLOB values (5, 'SR-M8', 'front.jpg', 0x0102), (6, 'SR-M8', 'tyl.png', null)",
    "insert into DOKUMENT_HANDLOWY values (100, 'FV 1/2026', 123.00, null, 81700, 's'), (101, 'FZ 1/2026', 5, 'EUR', 81700, 'z')",
    "insert into DOKUMENT_MAGAZYNOWY values (200, 100, 'WZ 1/2026', 123.00, 81701, 'WZ'), (201, 101, 'PZ 1/2026', 5, 81701, 'PZ')",
    "insert into POZYCJA_DOKUMENTU_MAGAZYNOWEGO values (300, 200), (301, 201)",
};

// The integrator's own objects, as its upgrade scripts create them (one batch each).
const char *kUpgrade[] = {
    "BEGIN TRAN",
    "SET ANSI_NULLS ON",
    "SET QUOTED_IDENTIFIER ON",
    "SET ANSI_PADDING ON",
    "CREATE TABLE [dbo].[OLNK5_tHistoriaWersji](\n\t[WERSJA] [numeric](10, 3) NOT NULL,\n\t[DATA] [datetime] NOT NULL,\n"
    "\t[OPIS] [varchar](1000) NOT NULL,\n CONSTRAINT [PK_OLNK5_tHistoriaWersji] PRIMARY KEY CLUSTERED \n(\n\t[WERSJA] ASC\n)"
    "WITH (PAD_INDEX  = OFF, STATISTICS_NORECOMPUTE  = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS  = ON, ALLOW_PAGE_LOCKS  = ON) ON [PRIMARY]\n) ON [PRIMARY]",
    "CREATE TABLE [dbo].[OLNK5_tFirmaUstawienia](\n\t[SHOPID] [varchar](50) NOT NULL,\n\t[ID_FIRMY] [dbo].[T_ID_TYP] NOT NULL,\n"
    "\t[USTAWIENIA] [ntext] NULL,\n CONSTRAINT [PK_OLNK5_tFirmaUstawienia] PRIMARY KEY CLUSTERED \n(\n\t[SHOPID] ASC,\n\t[ID_FIRMY] ASC\n)"
    "WITH (PAD_INDEX  = OFF, IGNORE_DUP_KEY = OFF) ON [PRIMARY]\n) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]",
    "CREATE TABLE [dbo].[OLNK5_tDodatkoweUstawienia](\n\t[ID_FIRMY] [dbo].[T_ID_TYP] NOT NULL CONSTRAINT [DF_OLNK5_tDU_F] DEFAULT ((0)),\n"
    "\t[ID_UZYTKOWNIKA] [dbo].[T_ID_TYP] NOT NULL,\n\t[PARAMETR] [varchar](20) NOT NULL,\n\t[WARTOSC] [nvarchar](200) NULL,\n"
    " CONSTRAINT [PK_OLNK5_tDodatkoweUstawienia] PRIMARY KEY CLUSTERED ([ID_FIRMY] ASC, [ID_UZYTKOWNIKA] ASC, [PARAMETR] ASC) ON [PRIMARY]\n) ON [PRIMARY]",
    "ALTER TABLE [dbo].[OLNK5_tDodatkoweUstawienia] ADD  CONSTRAINT [DF_OLNK5_tDU_U]  DEFAULT ((0)) FOR [ID_UZYTKOWNIKA]",
    "SET ANSI_PADDING OFF",
    "IF  EXISTS (SELECT * FROM sysobjects WHERE type='V' and id = OBJECT_ID(N'[dbo].[SOTE_vDostep]'))\nDROP VIEW [dbo].[SOTE_vDostep]",
    "CREATE VIEW [dbo].[SOTE_vDostep]\nAS\nSELECT     u.ID_UZYTKOWNIKA, d.*\nFROM         dbo.UZYTKOWNIK u INNER JOIN\n"
    "                      dbo.UZYTKOWNIKGRUPY ug ON u.ID_UZYTKOWNIKA = ug.ID_UZYTKOWNIKA INNER JOIN\n"
    "                      dbo.GRUPAUZYTKOWNIKOW gu ON ug.ID_GRUPY = gu.ID_GRUPY INNER JOIN\n"
    "                      dbo.DOSTEP d ON gu.ID_GRUPY = d.ID_GRUPY\nWHERE     (gu.CZY_AKTYWNA = 1)",
    "IF  EXISTS (SELECT * FROM sysobjects WHERE type='V' and id = OBJECT_ID(N'[dbo].[OLNK5_vDrzewoKategorii]'))\nDROP VIEW [dbo].[OLNK5_vDrzewoKategorii]",
    "create view [dbo].[OLNK5_vDrzewoKategorii]\nwith encryption\nas\n\tselect \n"
    "\t\tidTree = 'KAT' + cast(ka.id_kategorii_tree  as varchar(15))\n"
    "\t\t, idTreeParent = case when ka.poziom > 1\n"
    "\t\t\tthen 'KAT' + cast((select top 1 id_kategorii_tree from kategoria_artykulu_tree where id_magazynu = ka.id_magazynu and kod_tree = substring(ka.kod_tree, 1, 3 * (ka.poziom - 1))) as varchar(15))\n"
    "\t\t\telse '' -- najwyzszy poziom\n\t\t\tend\n"
    "\t\t, nazwa = cast(ka.nazwa as varchar(150))\n\t\t, idObject = ka.id_kategorii_tree\n\t\t, Kind = 'Kategoria'\n"
    "\t\t, id_magazynu = ka.id_magazynu\n\t\t, ImageIndex = 1\n\t\t, ka.ID_KATEGORII_TREE\n\tfrom dbo.kategoria_artykulu_tree ka",
    "declare @currVer numeric(10,3), @data datetime, @opis varchar(1000)\nset @data = getdate()\nset @currVer = 0.004\n"
    "set @opis = 'Dodanie tabeli [dbo].[OLNK5_tDodatkoweUstawienia].'\n"
    "insert into dbo.OLNK5_tHistoriaWersji\n(wersja, data, opis) values (@currVer, @data, @opis)",
    "COMMIT TRAN",
};

void setOut(Param &p, const Value &v)
{
    SqlType t = p.value.type.type;
    TypeInfo ti = p.value.type;
    // Assigning a whole Value replaces its type as well, so the declared type is read out first
    // and put back afterwards. Output conversion then follows the procedure's declaration (VarChar
    // of 50, TinyInt) rather than whatever type the body's freshly built Value carries.
    p.value = v;
    p.value.type = ti;
    p.value.type.type = t;
}

// Builds one parameter declaration. Length matters only for VarChar, where it caps the stored
// text, and stays 0 for the numeric types. output defaults to false, so only the declarations that
// pass true accept an OUTPUT argument.
ProcedureParamDecl decl(const char *name, SqlType t, bool output = false, int length = 0)
{
    ProcedureParamDecl d;
    d.name = QString::fromLatin1(name);
    d.type.type = t;
    d.type.length = length;
    d.output = output;
    return d;
}

// Native stand-ins for WF-MAG's order procedures: enough behaviour to check
// argument passing, output parameters, result sets and return codes.
void registerProcedures(Engine &engine, const QString &db)
{
    // The order-header procedure inserts a ZAMOWIENIE row and returns the new identity as a
    // one-row result set, which orderBatches reads as the order id.
    ProcedureDef add;
    add.name = QStringLiteral("dbo.RM_DodajZamowienie");
    // Declaration order is the positional order of EXEC arguments, and the body reads c.params by
    // index, so reordering this list changes which value lands in which column.
    add.params = {decl("@id_firmy", SqlType::Int),
                  decl("@id_kontrahenta", SqlType::Int),
                  decl("@id_magazynu", SqlType::Int),
                  decl("@typ", SqlType::Int),
                  decl("@data", SqlType::Int),
                  decl("@semafor", SqlType::Int),
                  decl("@trybrejestracji", SqlType::Int),
                  decl("@brutto_netto", SqlType::VarChar, false, 6)};
    // Takes firm, contractor, warehouse and date (indices 0, 1, 2, 4) and renames them to match
    // the inner batch's @f, @k, @m and @d. The type argument at index 3 is ignored and TYP is
    // always written as 2, which keeps new orders out of the "TYP = 1" queries until the
    // confirmation procedure sets TYP to 1.
    add.body = [](ProcedureCall &c) {
        QVector<Param> p;
        for (int k : {0, 1, 2, 4})
            p << c.params[k];
        p[0].name = QStringLiteral("@f");
        p[1].name = QStringLiteral("@k");
        p[2].name = QStringLiteral("@m");
        p[3].name = QStringLiteral("@d");
        // The inner batch runs on the caller's own session, so SCOPE_IDENTITY() sees the insert
        // made just before it in the same batch. The cast turns the identity into an int for the
        // caller's toInt().
        QVector<Item> items = c.session.execute(
            QStringLiteral(
                "insert into dbo.ZAMOWIENIE (ID_FIRMY, ID_KONTRAHENTA, ID_MAGAZYNU, TYP, DATA) values (@f, @k, @m, 2, @d)\n"
                "select ID_ZAMOWIENIA = cast(SCOPE_IDENTITY() as int)"),
            p);
        // Result sets and messages of the inner batch go to the caller's output. Other item kinds
        // it yields are not passed on.
        for (const Item &i : items)
            if (i.kind == Item::ResultSet || i.kind == Item::Message)
                c.out << i;
        // The value returned here is the procedure's return status, which "exec @r = ..."
        // receives.
        return 0;
    };
    engine.registerProcedure(db, add);

    // The order-line procedure takes 19 positional arguments and stores five of them as a
    // POZYCJA_ZAMOWIENIA row.
    ProcedureDef pos;
    pos.name = QStringLiteral("dbo.RM_DodajPozycjeZamowienia");
    // Nineteen names, in the order orderBatches lists its placeholders. The types array below runs
    // parallel to this one, index for index.
    const char *names[] = {"@id_poz_zamowienia", "@id_zamowienia",   "@id_artykulu",    "@kod_vat",
                           "@zamowiono",         "@zrealizowano",    "@zarezerwowano",  "@do_rezerwacji",
                           "@cena_netto",        "@cena_brutto",     "@cena_netto_wal", "@cena_brutto_wal",
                           "@przelicznik",       "@jednostka",       "@narzut",         "@opis",
                           "@znak_narzutu",      "@trybrejestracji", "@id_dostawy_rez"};
    SqlType types[] = {SqlType::Int,     SqlType::Int,      SqlType::Int,   SqlType::VarChar, SqlType::Float,
                       SqlType::Float,   SqlType::Float,    SqlType::Float, SqlType::Float,   SqlType::Float,
                       SqlType::Float,   SqlType::Float,    SqlType::Float, SqlType::VarChar, SqlType::Float,
                       SqlType::VarChar, SqlType::SmallInt, SqlType::Int,   SqlType::Int};
    // The count 19 must match the length of both arrays. Every VarChar parameter is given length
    // 500, so text such as the unit abbreviation is not cut at declaration.
    for (int k = 0; k < 19; ++k)
        pos.params << decl(names[k], types[k], false, types[k] == SqlType::VarChar ? 500 : 0);
    pos.body = [](ProcedureCall &c) {
        // Indices 1, 2, 4, 8 and 13 are id_zamowienia, id_artykulu, zamowiono, cena_netto and
        // jednostka. Their declared names already match the @ names in the insert, so, unlike the
        // header procedure, nothing is renamed. For example, zamowiono 2.5 bound as Float is
        // stored as 2.5000 in the decimal(16,4) column.
        QVector<Param> p{c.params[1], c.params[2], c.params[4], c.params[8], c.params[13]};
        QVector<Item> items = c.session.execute(
            QStringLiteral(
                "insert into dbo.POZYCJA_ZAMOWIENIA values (@id_zamowienia, @id_artykulu, @zamowiono, @cena_netto, @jednostka)"),
            p);
        // An insert yields no result set, so only messages (errors such as a failed conversion)
        // are passed back to the caller.
        for (const Item &i : items)
            if (i.kind == Item::Message)
                c.out << i;
        return 0;
    };
    engine.registerProcedure(db, pos);

    // The numbering procedure fills its four OUTPUT parameters from the type id and touches no
    // table. blockedByOtherSession still expects a call to it to report Blocked while another
    // session holds a lock.
    ProcedureDef fmt;
    fmt.name = QStringLiteral("dbo.JL_PobierzFormatNumeracji_Server");
    // The last four declarations are OUTPUT. The engine can only hand values back through these;
    // the test bodies check this with both EXEC ... OUTPUT and RPC calls.
    fmt.params = {decl("@id_firmy", SqlType::Int),
                  decl("@rodzaj", SqlType::Int),
                  decl("@id_typu", SqlType::Int),
                  decl("@id_magazynu", SqlType::Int),
                  decl("@format", SqlType::VarChar, true, 50),
                  decl("@okres", SqlType::TinyInt, true),
                  decl("@p1", SqlType::TinyInt, true),
                  decl("@p2", SqlType::TinyInt, true)};
    // The format text ends with the value of @id_typu. For instance, id_typu 7 gives "ZO
    // %N/%M/%R/T7" and id_typu 8 gives "ZO %N/%M/%R/T8", as execWithOutput and rpcCall expect.
    fmt.body = [](ProcedureCall &c) {
        Value f;
        f.isNull = false;
        f.data = QStringLiteral("ZO %N/%M/%R/T%1").arg(c.params[2].value.data.toInt());
        // setOut keeps @format's declared VarChar(50) type while taking the built text as its
        // value.
        setOut(c.params[4], f);
        Value one;
        one.isNull = false;
        one.data = 1;
        setOut(c.params[5], one);
        setOut(c.params[6], one);
        // Copying one keeps isNull false, so @p2 comes back as a real 0 and not as NULL. @okres
        // and @p1 get 1.
        Value zero = one;
        zero.data = 0;
        setOut(c.params[7], zero);
        // A return status of 0 is what execWithOutput expects in @r, and what rpcCall expects as
        // ReturnStatus.
        return 0;
    };
    engine.registerProcedure(db, fmt);

    // The confirmation procedure writes the final number and the remarks into an existing order
    // and sets its TYP to 1.
    ProcedureDef confirm;
    confirm.name = QStringLiteral("dbo.RM_ZatwierdzZamowienie");
    // 28 names. The body depends on positions 0 (@id_zamowienia), 4 (@format_num) and 27 (@uwagi),
    // so the list's order must stay as it is.
    const char *cnames[] = {"@id_zamowienia",
                            "@id_kontrahenta",
                            "@id_typu",
                            "@numer",
                            "@format_num",
                            "@okres",
                            "@p1",
                            "@p2",
                            "@autonumer",
                            "@id_firmy",
                            "@id_magazynu",
                            "@data",
                            "@data_realizacji",
                            "@zaliczka",
                            "@priorytet",
                            "@trybrez",
                            "@nr_klienta",
                            "@typ",
                            "@id_pracownika",
                            "@przelicznik_wal",
                            "@data_kurs_wal",
                            "@sym_wal",
                            "@dok_wal",
                            "@flaga_stanu",
                            "@tryb_rejestracji",
                            "@rabat_narzut",
                            "@znak_rabatu",
                            "@uwagi"};
    for (const char *n : cnames) {
        QString s = QString::fromLatin1(n);
        // Types are chosen by name: five names become VarChar, three become Float, and every other
        // name is Int. For example, @okres is Int here, although the numbering procedure declares
        // its @okres as TinyInt.
        SqlType t = s == QLatin1String("@numer") || s == QLatin1String("@format_num") || s == QLatin1String("@nr_klienta")
                            || s == QLatin1String("@sym_wal") || s == QLatin1String("@uwagi")
                        ? SqlType::VarChar
                        : (s == QLatin1String("@zaliczka") || s == QLatin1String("@przelicznik_wal")
                                   || s == QLatin1String("@rabat_narzut")
                               ? SqlType::Float
                               : SqlType::Int);
        // VarChar parameters get length 1000, so a remark such as "Uwagi ąę" passes whole into the
        // UWAGI column, which is varchar(1000).
        confirm.params << decl(n, t, false, t == SqlType::VarChar ? 1000 : 0);
    }
    confirm.body = [](ProcedureCall &c) {
        // Only the %N marker is filled in, always with "1". %M and %R stay literal. A format of
        // "ZO %N/%M/%R/T7" thus becomes "ZO 1/%M/%R/T7", the NUMER that orderBatches checks.
        QString number = c.params[4].value.data.toString().replace(QLatin1String("%N"), QStringLiteral("1"));
        Param n;
        n.name = QStringLiteral("@n");
        n.value = textV(number);
        // @uwagi and @id_zamowienia keep their declared names, so they bind straight into the
        // update. Only the computed number needs a new parameter, @n.
        Param u = c.params[27];
        Param id = c.params[0];
        // Setting TYP = 1 makes the order visible to the status and document-tree queries, which
        // all filter on "TYP = 1".
        QVector<Item> items = c.session.execute(
            QStringLiteral("update dbo.ZAMOWIENIE set NUMER = @n, UWAGI = @uwagi, TYP = 1 where ID_ZAMOWIENIA = @id_zamowienia"),
            {n, u, id});
        for (const Item &i : items)
            if (i.kind == Item::Message)
                c.out << i;
        return 0;
    };
    engine.registerProcedure(db, confirm);
}

// Turns UTF-8 C strings into a QStringList. contractorInsertBatch uses it so its Polish literals
// decode correctly before the lines are joined.
QStringList lines(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *s : l)
        out << QString::fromUtf8(s);
    return out;
}

} // namespace

// All slots share one engine and one session, and QtTest runs private slots in declaration order.
// Rows added by an earlier slot therefore remain for the later ones: for example,
// contractorInsertBatch adds a fifth contractor that threeValuedLogic filters out with
// "ID_KONTRAHENTA <= 4". Slots that change KRAJE or other shared tables delete or roll back their
// rows, so that later counts such as "2 countries" still hold.
class TestWfmagEngine : public QObject
{
    Q_OBJECT

private:
    // Declared before m_s, so by C++ member order the session is destroyed before the engine it
    // came from.
    std::unique_ptr<Engine> m_engine;
    // The session that every exec() and ok() call uses, connected to WFMAG_TEST. A transaction
    // left open here carries into the next batch and the next slot.
    std::unique_ptr<Session> m_s;

    // Sends sql through run(), so ":name" placeholders are replaced by @P parameters bound from
    // binds. A name missing from binds binds NULL.
    Outcome exec(const QString &sql, const QVariantMap &binds = {}) { return run(*m_s, sql, binds); }

    // Fails the current test if the batch reported any error of severity above 10. The failure
    // message shows the SQL and the first error text.
    void ok(const QString &sql)
    {
        Outcome o = exec(sql);
        QVERIFY2(o.errors.isEmpty(), qPrintable(sql + QStringLiteral(" -> ") + o.errorText()));
    }

private slots:
    // Runs once before every slot and builds the fixture in a fixed order: database and
    // procedures, the master registry, the schema, the data, the upgrade objects, and the extra
    // rows.
    void initTestCase();

    // Each *_data slot fills a table whose columns the same-named slot reads with QFETCH. That
    // slot then runs once per row added with QTest::newRow.
    void corpus_data();
    void corpus();
    void orderBatches();
    void contractorInsertBatch();
    void upgradeHistory();

    void values_data();
    void values();
    void collation_data();
    void collation();
    void polishOrdering();
    void threeValuedLogic();
    void keyLookups();
    void columnIndexReads_data();
    void columnIndexReads();
    void joinChains_data();
    void joinChains();
    void columnIndexAfterWrites();
    void keyIndexReads_data();
    void keyIndexReads();

    void errors_data();
    void errors();
    void raiserrorAndPrint();
    void syntaxErrorRunsNothing();
    void invalidObjectStopsBatch();
    void invalidColumnStopsCompile();
    void constraintViolationBatchGoesOn_data();
    void constraintViolationBatchGoesOn();
    void conversionErrorRollsBack();

    void transactionAcrossBatches();
    void blockedByOtherSession();
    void closedSessionRollsBack();
    void updateAndDeleteWithFrom();
    void temporaryTables();
    void sessionOptions();
    void nocountAndRowCounts();
    void identityColumns();

    void execWithOutput();
    void executesqlInBatch();
    void rpcCall();
    void upgradeStyleDdl();
    void garbageNeverCrashes();
    void nestingLimits();
    void persistence();
};

void TestWfmagEngine::initTestCase()
{
    // An empty path is passed here. persistence() instead passes a directory and checks that the
    // data can be read back after reopening.
    m_engine = Engine::open(QString());
    QVERIFY(m_engine);
    QVERIFY(m_engine->createDatabase(QStringLiteral("WFMAG_TEST")));
    // Procedures are registered for the database by name, so this name must be the same one that
    // connect() uses below.
    registerProcedures(*m_engine, QStringLiteral("WFMAG_TEST"));
    // A separate session on master creates the registry table that the "database registry" corpus
    // row reads by its three-part name. This session is a local and closes when initTestCase
    // returns.
    auto master = m_engine->connect(QStringLiteral("master"), QStringLiteral("sa"));
    // Two rows have PRGKOD 3. The corpus expects them in insert order, with the PRGKOD 5 row left
    // out.
    Outcome m = run(*master, QStringLiteral("create table dbo.WAPRODBREG (DBNAZWA varchar(128) not null, PRGKOD int not null)\n"
                                            "insert into WAPRODBREG values ('WFMAG_TEST', 3), ('KADRY', 5), ('WFMAG_B', 3)"));
    QCOMPARE(m.error(), 0);
    m_s = m_engine->connect(QStringLiteral("WFMAG_TEST"), QStringLiteral("waproking"));
    QVERIFY(m_s);
    // Schema first, then rows, then the upgrade batches, which refer to tables and to the T_ID_TYP
    // type created here.
    for (const char *sql : kSchema)
        ok(QString::fromUtf8(sql));
    for (const char *sql : kData)
        ok(QString::fromUtf8(sql));
    // kUpgrade opens its transaction in one batch and commits it in its last batch, so the
    // transaction spans separate batches of the same session.
    for (const char *sql : kUpgrade)
        ok(QString::fromUtf8(sql));
    // Checks that the COMMIT batch closed the transaction that the BEGIN TRAN batch opened.
    // Otherwise every later slot would run inside it.
    QCOMPARE(m_s->transactionCount(), 0);
    // The only settings row. The corpus query with ShopId 'standard' finds it because the
    // collation compares text case-insensitively.
    ok(QStringLiteral("insert into OLNK5_tFirmaUstawienia values ('STANDARD', 1, N'WFMAG_DomyslnyMagazyn=1')"));
    // These two orders take identities 1 and 2. The TABELA_POWIAZAN_ZAMOWIEN rows below refer to
    // those ids, and orderBatches expects any new order id to be above 2.
    ok(QStringLiteral(
        "insert into ZAMOWIENIE (ID_FIRMY, ID_KONTRAHENTA, ID_MAGAZYNU, TYP, DATA, NUMER, STAN_REALIZ, STATUS_ZAM, WARTOSC_BRUTTO)"
        " values (1, 1, 1, 1, 81699, 'ZO 1/2026', 'Z', null, 123.00), (1, 2, 1, 1, 81699, 'ZO 2/2026', 'C', 'Y', 10)"));
    ok(QStringLiteral("insert into TABELA_POWIAZAN_ZAMOWIEN values (1, 300), (2, 301)"));
}

// Every statement the integrator sends to WF-MAG, with its parameters, and
// the rows it must give on the schema above.
void TestWfmagEngine::corpus_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("binds");
    QTest::addColumn<QStringList>("expected");

    // %1 adds a stock column after Producent and %2 supplies the WHERE clause. QString::arg fills
    // both, while the ":name" markers are left for run(). With the ids in prices, article 1 has no
    // CENA_ARTYKULU row for price 3 or 4, so both the CenaHurtB and CenaHurtC pairs come out NULL.
    const QString articleExport = QStringLiteral(
        "select \nNazwaProduktu = a.NAZWA\n, IndeksKatalogowy = a.INDEKS_KATALOGOWY\n, OpisProduktu = A.OPIS\n, Producent = a.PRODUCENT\n"
        "%1\n, CenaDetalN = ca.CENA_NETTO\n, CenaDetalB = ca.CENA_BRUTTO\n, CenaHurtAN = chA.CENA_NETTO\n, CenaHurtAB = chA.CENA_BRUTTO\n"
        ", CenaHurtBN = chB.CENA_NETTO\n, CenaHurtBB = chB.CENA_BRUTTO\n, CenaHurtCN = chC.CENA_NETTO\n, CenaHurtCB = chC.CENA_BRUTTO\n"
        ", VatSprzedazy = A.VAT_SPRZEDAZY\n, StawkaVat = sv.STAWKA\n, AdresUrl = ''\nfrom dbo.artykul a\n"
        "left join dbo.CENA_ARTYKULU ca on (ca.ID_ARTYKULU = a.ID_ARTYKULU and ca.ID_CENY = :idCenyDetal)\n"
        "left join dbo.CENA_ARTYKULU chA on (chA.ID_ARTYKULU = a.ID_ARTYKULU and chA.ID_CENY = :idCenyHurtA)\n"
        "left join dbo.CENA_ARTYKULU chB on (chB.ID_ARTYKULU = a.ID_ARTYKULU and chB.ID_CENY = :idCenyHurtB)\n"
        "left join dbo.CENA_ARTYKULU chC on (chC.ID_ARTYKULU = a.ID_ARTYKULU and chC.ID_CENY = :idCenyHurtC)\n"
        "left join dbo.STAWKA_VAT sv on (sv.KOD_VAT = a.VAT_SPRZEDAZY)\n%2");
    // run() only looks up names that occur in the SQL, so one map can serve both article-export
    // rows even though each uses only some of its keys.
    const QVariantMap prices{{"idCenyDetal", 1}, {"idCenyHurtA", 2}, {"idCenyHurtB", 3},           {"idCenyHurtC", 4},
                             {"idArtykulu", 1},  {"IdMagazynu", 1},  {"IndeksKatalogowy", "sr-m8"}};

    // ":IdFirmy" and ":ShopId" become @P1 and @P2 in order of appearance.
    QTest::newRow("settings load") << QStringLiteral(
        "select top 1 * from dbo.OLNK5_tFirmaUstawienia where ID_FIRMY = :IdFirmy and SHOPID = :ShopId")
                                   << QVariantMap{{"IdFirmy", 1}, {"ShopId", "standard"}}
                                   << QStringList{"STANDARD|1|WFMAG_DomyslnyMagazyn=1"};
    QTest::newRow("database registry") << QStringLiteral("select DBNAZWA from [master].[dbo].[WAPRODBREG] where [PRGKOD] = 3")
                                       << QVariantMap() << QStringList{"WFMAG_TEST", "WFMAG_B"};
    QTest::newRow("operator") << QStringLiteral("select id_uzytkownika, HASLO from dbo.uzytkownik where IDENTYFIKATOR = :Login")
                              << QVariantMap{{"Login", "admin"}} << QStringList{"1|ABC"};
    QTest::newRow("firm name") << QStringLiteral("select nazwa_pelna from dbo.firma where id_firmy = :idFirmy")
                               << QVariantMap{{"idFirmy", 1}} << QStringList{"Ostrolink Sp. z o.o."};
    // Keeps firms with id above 0, MAG = 1 and access for user 1 through SOTE_vDostep. User 1 is
    // in group 10, which is active and has DOSTEP to firms 1, 2 and 3. Firm 3 has MAG 0 and firm 0
    // fails "> 0", so firms 1 and 2 remain, which gives the count of 2.
    const QString firmTail = QStringLiteral(
        "from dbo.firma f\nleft join dbo.OLNK5_tFirmaUstawienia u on (u.ID_FIRMY = f.ID_FIRMY and u.SHOPID = :SHOPID)\n"
        "where f.id_firmy > 0 and f.MAG = 1\n"
        "and f.id_firmy in (select distinct id_firmy from dbo.SOTE_vDostep where id_uzytkownika = 1)");
    QTest::newRow("count firms") << QStringLiteral("select [Ile] = count(f.ID_FIRMY) ") + firmTail
                                 << QVariantMap{{"SHOPID", "STANDARD"}} << QStringList{"2"};
    // Of firms 1 and 2, only firm 1 has a STANDARD settings row, so after the left join only one
    // row has u.ID_FIRMY not null.
    QTest::newRow("count configured firms") << QStringLiteral("select [Ile] = count(f.ID_FIRMY) ") + firmTail
                                                   + QStringLiteral("\nand u.ID_FIRMY is not null")
                                            << QVariantMap{{"SHOPID", "STANDARD"}} << QStringList{"1"};
    // SHOPID 'X' matches no settings row, but the left join still keeps both firms. top 1 has no
    // ORDER BY, so the expected 1 depends on the rows coming out in key order.
    QTest::newRow("first firm") << QStringLiteral("select top 1 f.ID_FIRMY ") + firmTail << QVariantMap{{"SHOPID", "X"}}
                                << QStringList{"1"};
    QTest::newRow("firm dialog") << QStringLiteral("select f.ID_FIRMY, f.NAZWA, f.NAZWA_PELNA\n") + firmTail
                                 << QVariantMap{{"SHOPID", "X"}}
                                 << QStringList{"1|Ostrolink|Ostrolink Sp. z o.o.", "2|Druga|Druga firma"};
    // Article 2 has a sales unit (ID_JEDNOSTKI_SPRZ 2), so both CASEs take their else branch and
    // return 'opak.' with factor 12.0000, printed with the decimal(16,4) column's four places.
    QTest::newRow("article unit") << QStringLiteral(
        "select kod_vat = a.vat_sprzedazy\n, jednostka = case\n\twhen a.id_jednostki_sprz is null\n"
        "\tthen (select skrot from dbo.jednostka where id_jednostki = a.id_jednostki)\n"
        "\telse (select skrot from dbo.jednostka where id_jednostki = a.id_jednostki_sprz)\n\tend\n"
        ", przelicznik = case\n\twhen a.id_jednostki_sprz is null\n"
        "\tthen (select przelicznik from dbo.jednostka where id_jednostki = a.id_jednostki)\n"
        "\telse (select przelicznik from dbo.jednostka where id_jednostki = a.id_jednostki_sprz)\n\tend\n"
        "from dbo.artykul a where a.id_artykulu = :idArt")
                                  << QVariantMap{{"idArt", 2}} << QStringList{"8|opak.|12.0000"};
    // 'sr-m8 ' differs from 'SR-M8' in case and in a trailing blank, and still matches. With
    // warehouse 2 the match is article 3.
    QTest::newRow("find article") << QStringLiteral(
        "select id_artykulu from dbo.artykul where Indeks_katalogowy = :IndeksKat and id_magazynu = :idMag")
                                  << QVariantMap{{"IndeksKat", "sr-m8 "}, {"idMag", 2}} << QStringList{"3"};
    // Article 2 has VAT code '8', so the IN finds STAWKA 8, shown as 8.00 from decimal(5,2). The
    // fallback to 22 is reached only when both VAT_SPRZEDAZY and STAWKA are NULL.
    QTest::newRow("vat rate") << QStringLiteral(
        "select top 1 STAWKA from dbo.STAWKA_VAT where KOD_VAT in (select isnull(ISNULL(VAT_SPRZEDAZY, STAWKA), 22) from dbo.ARTYKUL where ID_ARTYKULU = :idArt)")
                              << QVariantMap{{"idArt", 2}} << QStringList{"8.00"};
    // The placeholders are assigned to declared variables, one of them of the user type T_ID_TYP,
    // so the batch is also checked for variables declared with a user-defined type.
    QTest::newRow("firm option") << QStringLiteral(
        "declare\n\t@kodOpcji varchar(25)\n\t, @idFirmy T_ID_TYP\n\nset @kodOpcji = :kodOpcji;\nset @idFirmy = :idFirmy;\n\n"
        "select top 1 wartosc\n\tfrom dbo.interfirmapozycja\n\twhere id_pozycji in (select id_pozycji from dbo.pozycjakonfig where kod = @kodOpcji)\n"
        "\t\tand id_firmy = @idFirmy")
                                 << QVariantMap{{"kodOpcji", "LokalSiecZdjecArt"}, {"idFirmy", 1}}
                                 << QStringList{"\\\\serwer\\zdjecia"};
    QTest::newRow("photos") << QStringLiteral(
        "select ID_BLOBA from [dbo].[ARTYKUL_BLOB] where INDEKS_KATALOGOWY = :IndeksKatalogowy")
                            << QVariantMap{{"IndeksKatalogowy", "SR-M8"}} << QStringList{"5", "6"};
    // The last cell is the image column. show() turns its bytes into text, and the expected string
    // is built from the same bytes as the insert literal.
    QTest::newRow("photo") << QStringLiteral("select * from [dbo].[ARTYKUL_BLOB] where ID_BLOBA = :IdBloba")
                           << QVariantMap{{"IdBloba", 5}}
                           << QStringList{QStringLiteral("5|SR-M8|front.jpg|") + QString::fromLatin1("\x01\x02")};
    // The literals differ in case from the stored name, yet contractor 1 is counted.
    QTest::newRow("count records") << QStringLiteral(
        "SELECT ilosc = count(id_kontrahenta) from dbo.kontrahent\nWHERE nipl='11122' and nazwa='zenon'")
                                   << QVariantMap() << QStringList{"1"};
    // The upgrade batch recorded version 0.004. numeric(10,3) keeps three decimals, so max()
    // prints "0.004".
    QTest::newRow("structure version") << QStringLiteral("select [ver] = max(wersja) from [dbo].[OLNK5_tHistoriaWersji]")
                                       << QVariantMap() << QStringList{"0.004"};
    // Stan is 100 - 5 = 95.0000. Price 1 gives 10.0000 and 12.3000, price 2 gives 9.0000 and
    // 11.0700, and prices 3 and 4 give four NULLs. VAT '23' gives 23.00, and AdresUrl '' leaves
    // the empty last cell after the final '|'.
    QTest::newRow("article export")
        << articleExport.arg(QStringLiteral(", Stan = a.STAN - a.ZAREZERWOWANO "),
                             QStringLiteral("where a.ID_ARTYKULU = :idArtykulu"))
        << prices
        << QStringList{"Śruba M8|SR-M8|ocynk|Śrubex|95.0000|10.0000|12.3000|9.0000|11.0700|NULL|NULL|NULL|NULL|23|23.00|"};
    // The subquery adds up the free stock of SR-M8 in warehouses 1 and 2: (100 - 5) + (30 - 10) =
    // 115.0000. The rest of the row matches the single-article export.
    QTest::newRow("article export summed stock")
        << articleExport.arg(
               QStringLiteral(
                   ", Stan = (select sum(astan.STAN - astan.ZAREZERWOWANO) from dbo.ARTYKUL astan  where astan.Indeks_katalogowy = a.indeks_katalogowy and astan.id_magazynu in (1,2))"),
               QStringLiteral("where a.ID_MAGAZYNU = :IdMagazynu and a.INDEKS_KATALOGOWY = :IndeksKatalogowy"))
        << prices
        << QStringList{"Śruba M8|SR-M8|ocynk|Śrubex|115.0000|10.0000|12.3000|9.0000|11.0700|NULL|NULL|NULL|NULL|23|23.00|"};
    // The table hint "(nolock)" after the table name must be accepted. Warehouse 1 holds one NA-M8
    // article.
    QTest::newRow("stock count") << QStringLiteral(
        "select ile = count(id_artykulu) from dbo.artykul (nolock) where id_magazynu = :IdMagazynu and indeks_katalogowy = :IndeksKatalogowy")
                                 << QVariantMap{{"IdMagazynu", 1}, {"IndeksKatalogowy", "NA-M8"}} << QStringList{"1"};
    // STATUS_ZAM 'Y' or 'A' takes precedence over STAN_REALIZ. Only when neither applies does the
    // inner CASE map 'C' and 'Z', and -1 covers anything else. The output codes come entirely from
    // the binds.
    const QString status = QStringLiteral(
        "select\n\tcase\n\t\twhen isnull(z.STATUS_ZAM, '') = 'Y' then :statusY\n\t\twhen isnull(z.STATUS_ZAM, '') = 'A' then :statusA\n"
        "\t\telse\n\t\t\tcase\n\t\t\t\twhen z.STAN_REALIZ = 'C' then :statusC\n\t\t\t\twhen z.STAN_REALIZ = 'Z' then :statusZ\n"
        "\t\t\t\telse -1\n\t\t\tend\n\tend as StatusWSote\nfrom dbo.ZAMOWIENIE z\nwhere z.TYP = 1 and z.ID_ZAMOWIENIA = :IdZamowienia");
    // Order 1 has STATUS_ZAM NULL, which isnull turns into '', so the outer CASE falls through and
    // STAN_REALIZ 'Z' gives statusZ, 7.
    QTest::newRow("status realised")
        << status << QVariantMap{{"statusY", 4}, {"statusA", 5}, {"statusC", 6}, {"statusZ", 7}, {"IdZamowienia", 1}}
        << QStringList{"7"};
    // Order 2 has STATUS_ZAM 'Y', so it gets statusY, 4, even though its STAN_REALIZ 'C' would
    // give 6.
    QTest::newRow("status cancelled")
        << status << QVariantMap{{"statusY", 4}, {"statusA", 5}, {"statusC", 6}, {"statusZ", 7}, {"IdZamowienia", 2}}
        << QStringList{"4"};
    QTest::newRow("countries") << QStringLiteral("select * from dbo.KRAJE") << QVariantMap()
                               << QStringList{"PL|Polska", "DE|Niemcy"};
    // Of firm 1's contractors, rows 1 and 2 have ODBIORCA 1. Contractor 3 is only a supplier and
    // contractor 4 belongs to firm 2. Columns that are NULL in kData print as "NULL".
    QTest::newRow("customer picker") << QStringLiteral(
        "select\n  id_kontrahenta\n, nazwa\n, nazwa_pelna\n, nip\n, sym_kraju\n, kod_pocztowy\n, miejscowosc\n"
        ", ulica_lokal\n, odbiorca\n, dostawca\nfrom dbo.kontrahent\nwhere id_firmy = :idFirmy and (Odbiorca = 1)")
                                     << QVariantMap{{"idFirmy", 1}}
                                     << QStringList{"1|Zenon|Zenon Sp.|111-22|NULL|NULL|Łódź|NULL|1|0",
                                                    "2|Adam|Adam SA|333|NULL|NULL|Kraków|NULL|1|1"};
    // The view builds each parent id from the first 3 * (poziom - 1) characters of KOD_TREE.
    // Category 11 has level 2 and code '001001', so it looks up code '001' in warehouse 1, finds
    // 10 and gives 'KAT10'. Level-1 rows get ''. Category 20 belongs to warehouse 2 and is left
    // out.
    QTest::newRow("category tree") << QStringLiteral(
        "select dk.*\n, linked = null\nfrom dbo.OLNK5_vDrzewoKategorii dk\nwhere dk.id_magazynu = :idMagazynu")
                                   << QVariantMap{{"idMagazynu", 1}}
                                   << QStringList{"KAT10||Złączne|10|Kategoria|1|1|10|NULL",
                                                  "KAT11|KAT10|Śruby|11|Kategoria|1|1|11|NULL",
                                                  "KAT12||Usługi|12|Kategoria|1|1|12|NULL"};
    QTest::newRow("category tree with none") << QStringLiteral(
        "select idTree = '<none>', idTreeParent = '', nazwa = '<brak połączenia>', idObject = null, Kind = null, id_magazynu = null, ImageIndex = null, ID_KATEGORII_TREE = null, linked = null\n"
        "union\nselect dk.*\n, linked = null\nfrom [dbo].[OLNK5_vDrzewoKategorii] dk\nwhere dk.id_magazynu = :idMagazynu\norder by 1")
                                             << QVariantMap{{"idMagazynu", 2}}
                                             << QStringList{"<none>||<brak połączenia>|NULL|NULL|NULL|NULL|NULL|NULL",
                                                            "KAT20||Inne|20|Kategoria|2|1|20|NULL"};
    // Only article 4 is in category 12 with RODZAJ 'Usługa'. The "--" comments inside the SQL must
    // be skipped up to the end of their line.
    QTest::newRow("category articles") << QStringLiteral(
        "select a.ID_ARTYKULU\n, a.NAZWA\n, a.NAZWA_ORYG\n, a.UWAGI\n, a.OPIS\n, a.INDEKS_KATALOGOWY\n"
        ", linked = null -- wypełniane po stronie klienta\nfrom dbo.ARTYKUL a\n-- tylko z kategorii\n"
        "where a.ID_KATEGORII_TREE = :idKategoriiTree\nand a.rodzaj='Usługa'")
                                       << QVariantMap{{"idKategoriiTree", 12}}
                                       << QStringList{"4|Transport|NULL|NULL|NULL|TRANSPORT|NULL"};
    // The commented-out column line inside the select list must not become part of the statement.
    // Contractor 3 has NULL in every optional column.
    QTest::newRow("contractor panel") << QStringLiteral(
        "select\n\tk.ID_KONTRAHENTA, k.NAZWA, k.NAZWA_PELNA, k.ODBIORCA, k.DOSTAWCA, k.NIP\n--\t, k.KOD_KONTRAHENTA\n"
        ", k.KOD_POCZTOWY, k.MIEJSCOWOSC, k.ULICA_LOKAL, k.WOJEWODZTWO, k.UWAGI\nfrom dbo.KONTRAHENT k\n"
        "where k.ID_KONTRAHENTA = :idKontrahenta")
                                      << QVariantMap{{"idKontrahenta", 3}}
                                      << QStringList{"3|Łukasz|NULL|0|1|NULL|NULL|NULL|NULL|NULL|NULL"};
    // Three UNION ALL branches: orders, then sales documents linked through warehouse-document
    // lines, then the 'WZ' warehouse documents themselves. Document 101 has type 'z' and 201 has
    // RODZAJ 'PZ', so both drop out. "DATA - 36163" turns the stored day number into a datetime:
    // 81699 - 36163 = 45536 days for the orders, and the documents' 81700 and 81701 land one and
    // two days later.
    QString docs = QStringLiteral(
        "select \n\tID = 'ZAM_' + cast(ID_ZAMOWIENIA as varchar(25))\n, PARENT_ID = null\n, NUMER\n, WARTOSC_BRUTTO\n"
        ", SYM_WAL = case when isnull(SYM_WAL, '') = '' then 'PLN' else SYM_WAL end\n, STAN_REALIZ \n, DATA = CAST(DATA - 36163 as DateTime)\n"
        ", CoTo = 'Zamówienie'\nfrom dbo.ZAMOWIENIE \nwhere TYP = 1 and ID_ZAMOWIENIA in (%zamIds%)\nunion all\nselect distinct\n"
        "\tID = 'DH_' + cast(dh.ID_DOKUMENTU_HANDLOWEGO as varchar(25))\n, PARENT_ID = 'ZAM_' + cast(tpz.ID_ZAMOWIENIA as varchar(25))\n"
        ", dh.NUMER\n, dh.WARTOSC_BRUTTO\n, SYM_WAL = case when isnull(dh.SYM_WAL, '') = '' then 'PLN' else dh.SYM_WAL end\n"
        ", STAN_REALIZ = ''\n, DATA = CAST(dh.DATA_WYSTAWIENIA - 36163 as DateTime)\n, CoTo = 'Dokument handlowy'\n"
        "from dbo.DOKUMENT_HANDLOWY dh, dbo.DOKUMENT_MAGAZYNOWY dm\n, dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO pdm, dbo.TABELA_POWIAZAN_ZAMOWIEN tpz\n"
        "where\n\ttpz.ID_POZ_DOK_MAG = pdm.ID_POZ_DOK_MAG\n\tand pdm.ID_DOK_MAGAZYNOWEGO = dm.ID_DOK_MAGAZYNOWEGO\n"
        "\tand dm.ID_DOKUMENTU_HANDLOWEGO = dh.ID_DOKUMENTU_HANDLOWEGO\n\tand dh.TYP_DOKUMENTU = 's'\n\tand tpz.ID_ZAMOWIENIA in (%zamIds%)\n"
        "union all\nselect distinct\n\tID = 'DM_' + cast(dm.ID_DOK_MAGAZYNOWEGO as varchar(25))\n"
        ", PARENT_ID = 'DH_' + cast(dm.ID_DOKUMENTU_HANDLOWEGO as varchar(25))\n, dm.NUMER\n, dm.WARTOSC_BRUTTO\n, SYM_WAL = 'PLN'\n"
        ", STAN_REALIZ = ''\n, DATA = CAST(dm.DATA - 36163 as DateTime)\n, CoTo = 'Dokument magazynowy'\nfrom dbo.DOKUMENT_MAGAZYNOWY dm\n"
        ", dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO pdm, dbo.TABELA_POWIAZAN_ZAMOWIEN tpz\nwhere\n\ttpz.ID_POZ_DOK_MAG = pdm.ID_POZ_DOK_MAG\n"
        "\tand pdm.ID_DOK_MAGAZYNOWEGO = dm.ID_DOK_MAGAZYNOWEGO\n\tand dm.RODZAJ_DOKUMENTU = 'WZ'\n\tand tpz.ID_ZAMOWIENIA in (%zamIds%)");
    // %zamIds% is not a QString::arg marker, so replace() puts the id list into all three
    // branches.
    docs.replace(QLatin1String("%zamIds%"), QLatin1String("1,2"));
    QTest::newRow("document tree") << docs << QVariantMap()
                                   << QStringList{
                                          "ZAM_1|NULL|ZO 1/2026|123.00|PLN|Z|2024-09-03 00:00:00.000|Zamówienie",
                                          "ZAM_2|NULL|ZO 2/2026|10.00|PLN|C|2024-09-03 00:00:00.000|Zamówienie",
                                          "DH_100|ZAM_1|FV 1/2026|123.00|PLN||2024-09-04 00:00:00.000|Dokument handlowy",
                                          "DM_200|DH_100|WZ 1/2026|123.00|PLN||2024-09-05 00:00:00.000|Dokument magazynowy"};
    // Firm 1 has price types 1 and 2. Type 3 belongs to firm 2.
    QTest::newRow("price types") << QStringLiteral("select id_ceny, nazwa from dbo.cena where id_firmy = :IdFirmy")
                                 << QVariantMap{{"IdFirmy", 1}} << QStringList{"1|Detaliczna", "2|Hurtowa"};
    // ORDER BY NAZWA puts contractor 2 before contractor 1, as the collation orders their names.
    QTest::newRow("contractors by name") << QStringLiteral(
        "select ID_KONTRAHENTA, NAZWA, NAZWA_PELNA, NIP \nfrom dbo.KONTRAHENT \nwhere ID_FIRMY = :IdFirmy and ODBIORCA = 1\norder by NAZWA")
                                         << QVariantMap{{"IdFirmy", 1}}
                                         << QStringList{"2|Adam|Adam SA|333", "1|Zenon|Zenon Sp.|111-22"};
    QTest::newRow("warehouses by name") << QStringLiteral(
        "select ID_MAGAZYNU, NAZWA\nfrom dbo.MAGAZYN\nwhere ID_FIRMY = :IdFirmy\norder by NAZWA")
                                        << QVariantMap{{"IdFirmy", 1}} << QStringList{"2|Aneks", "1|Główny"};
    // The lower-case 'transport' finds the article indexed 'TRANSPORT' in warehouse 1.
    QTest::newRow("transport service") << QStringLiteral(
        "select nazwa from dbo.artykul where indeks_katalogowy = :IndeksKat and id_magazynu = :IdMag")
                                       << QVariantMap{{"IndeksKat", "transport"}, {"IdMag", 1}} << QStringList{"Transport"};
}

void TestWfmagEngine::corpus()
{
    // Each corpus row must run without error and give exactly one result set, whose rows equal the
    // expected list in order.
    QFETCH(QString, sql);
    QFETCH(QVariantMap, binds);
    QFETCH(QStringList, expected);
    Outcome o = exec(sql, binds);
    QVERIFY2(o.errors.isEmpty(), qPrintable(o.errorText()));
    QCOMPARE(o.sets.size(), 1);
    QCOMPARE(o.rows(), expected);
}

// Walks the order flow that the integrator sends: header, one line, then confirmation, each as its
// own batch. Each step feeds the next through the new order id.
void TestWfmagEngine::orderBatches()
{
    // Header: the procedure's result set carries the new id.
    Outcome add = exec(
        QStringLiteral(
            "declare \n  @id_firmy    integer\n, @id_magazynu integer\nset @id_magazynu = :id_magazynu\n"
            "select @id_firmy = id_firmy from dbo.magazyn where id_magazynu = @id_magazynu\n"
            "exec dbo.RM_DodajZamowienie @id_firmy, :id_kontrahenta, @id_magazynu, :typ, :data, :semafor, :trybrejestracji, :brutto_netto"),
        {{"id_magazynu", 1},
         {"id_kontrahenta", 2},
         {"typ", 2},
         {"data", 81700},
         {"semafor", 1},
         {"trybrejestracji", 0},
         {"brutto_netto", "Netto"}});
    // The header batch mixes local variables and placeholders in one EXEC. Its firm comes from
    // warehouse 1, which belongs to firm 1.
    QVERIFY2(add.errors.isEmpty(), qPrintable(add.errorText()));
    QCOMPARE(add.rows().size(), 1);
    // The procedure's one-row result set holds the new identity. It must be above 2 because
    // initTestCase already inserted orders 1 and 2.
    const int orderId = add.rows().first().toInt();
    QVERIFY(orderId > 2);

    // Item: "dbo. RM_..." with a blank after the schema.
    Outcome item = exec(
        QStringLiteral(
            "EXEC dbo. RM_DodajPozycjeZamowienia\n :id_poz_zamowienia,:id_zamowienia,:id_artykulu,:kod_vat\n"
            ",:zamowiono,:zrealizowano,:zarezerwowano,:do_rezerwacji\n,:cena_netto,:cena_brutto\n"
            ",:cena_netto_wal,:cena_brutto_wal,:przelicznik\n,:jednostka,:narzut,:opis,:znak_narzutu\n,:trybrejestracji\n,:id_dostawy_rez"),
        {{"id_poz_zamowienia", 0},
         {"id_zamowienia", orderId},
         {"id_artykulu", 1},
         {"kod_vat", "23"},
         {"zamowiono", 2.5},
         {"zrealizowano", 0.0},
         {"zarezerwowano", 0.0},
         {"do_rezerwacji", 2.5},
         {"cena_netto", 10.0},
         {"cena_brutto", 12.3},
         {"cena_netto_wal", 0.0},
         {"cena_brutto_wal", 0.0},
         {"przelicznik", 1.0},
         {"jednostka", "szt."},
         {"narzut", 0.0},
         {"opis", QVariant()},
         {"znak_narzutu", 0},
         {"trybrejestracji", 0},
         {"id_dostawy_rez", 0}});
    // The 19 placeholders map positionally onto the line procedure's 19 declarations. An invalid
    // QVariant such as opis binds as NULL through toValue.
    QVERIFY2(item.errors.isEmpty(), qPrintable(item.errorText()));

    // Confirmation: output parameters of one procedure feed the next.
    const QStringList confirm = wfmagConfirmOrderLines();
    // The lines are joined with CRLF, so the engine is run here on Windows line ends. The binds
    // supply every name the confirmation lines may use.
    Outcome conf = exec(confirm.join(QStringLiteral("\r\n")), {{"id_zamowienia", orderId},
                                                               {"numer", "<auto>              "},
                                                               {"autonumer", 0},
                                                               {"data_realizacji", QVariant()},
                                                               {"zaliczka", 0.0},
                                                               {"priorytet_zamowienia", 1},
                                                               {"TRYBREZ", 1},
                                                               {"NR_ZAMOWIENIA_KLIENTA", ""},
                                                               {"typ", 1},
                                                               {"id_pracownika", 0},
                                                               {"przelicznik_wal", 1.0},
                                                               {"data_kurs_wal", QVariant()},
                                                               {"sym_wal", "  "},
                                                               {"dok_wal", 0},
                                                               {"flaga_stanu", 1},
                                                               {"tryb_rejestracji", 0},
                                                               {"rabat_narzut", 0.0},
                                                               {"znak_rabatu", 0},
                                                               {"UWAGI", "Uwagi ąę"}});
    QVERIFY2(conf.errors.isEmpty(), qPrintable(conf.errorText()));
    Outcome check = exec(
        QStringLiteral(
            "select z.NUMER, z.UWAGI, z.TYP, p.ZAMOWIONO, p.JEDNOSTKA from dbo.ZAMOWIENIE z join POZYCJA_ZAMOWIENIA p on p.ID_ZAMOWIENIA = z.ID_ZAMOWIENIA where z.ID_ZAMOWIENIA = :id"),
        {{"id", orderId}});
    // One joined row checks all three procedures: the number built from the type-7 format with %N
    // filled in as 1, the remarks passed through with Polish letters, TYP changed from 2 to 1, and
    // the line stored as 2.5000 'szt.'.
    QCOMPARE(check.rows(), QStringList{"ZO 1/%M/%R/T7|Uwagi ąę|1|2.5000|szt."});
}

void TestWfmagEngine::contractorInsertBatch()
{
    // The batch takes max(id) + 1 inside its own transaction and returns the id as a named column.
    // Blank lines are kept so the batch keeps its multi-line layout.
    const QString batch =
        lines(
            {"begin tran", "", "declare", "  @newIDKontrahenta int", "",
             "select @newIDKontrahenta = max(id_kontrahenta) from dbo.kontrahent", "",
             "set @newIDKontrahenta = isnull(@newIDKontrahenta, 0) + 1", "", "insert into dbo.kontrahent",
             "  (id_kontrahenta, id_firmy, nazwa, nazwa_pelna, nip, nipl, ulica_lokal, kod_pocztowy, miejscowosc, sym_kraju, adres_email, odbiorca, dostawca, id_grupy, id_klasyfikacji)",
             "values (@newIDKontrahenta, :id_firmy, :nazwa, :nazwa_pelna, :nip, :nipl, :ulica_lokal, :kod_pocztowy, :miejscowosc, :sym_kraju, :adres_email, :odbiorca, :dostawca, 1, 1)",
             "", "select newIDKontrahenta = @newIDKontrahenta", "", "commit tran"})
            .join(QLatin1Char('\n'));
    QVariantMap binds{{"id_firmy", 1},
                      {"nazwa", "Nowy"},
                      {"nazwa_pelna", "Nowy Sp. z o.o."},
                      {"nip", "123-45"},
                      {"nipl", "12345"},
                      {"ulica_lokal", "Długa 1"},
                      {"kod_pocztowy", "00-001"},
                      {"miejscowosc", "Warszawa"},
                      {"sym_kraju", "PL"},
                      {"adres_email", "a@b.pl"},
                      {"odbiorca", 1},
                      {"dostawca", 0}};
    Outcome o = exec(batch, binds);
    QVERIFY2(o.errors.isEmpty(), qPrintable(o.errorText()));
    // The column is named by the "name = expression" form of the select.
    QCOMPARE(o.columns, QStringList{"newIDKontrahenta"});
    const int id = o.rows().first().toInt();
    // The batch's COMMIT must have run, so no transaction stays open in the shared session.
    QCOMPARE(m_s->transactionCount(), 0);
    QCOMPARE(exec(QStringLiteral("select nazwa, ulica_lokal from kontrahent where id_kontrahenta = %1").arg(id)).rows(),
             QStringList{"Nowy|Długa 1"});

    // A name over 50 characters: the insert fails, the batch runs on to the commit.
    binds["nazwa"] = QString(51, QLatin1Char('x'));
    // The 51-character name is too long for varchar(50). The insert fails, but the batch runs on:
    // the select still returns max + 1, that is id + 1 because the failed row was never added, and
    // the commit closes the transaction.
    Outcome tooLong = exec(batch, binds);
    QCOMPARE(tooLong.errors, QVector<int>{8152});
    QCOMPARE(tooLong.rows(), QStringList{QString::number(id + 1)});
    QCOMPARE(m_s->transactionCount(), 0);
    // No row was stored under the id that the failed batch computed.
    QCOMPARE(exec(QStringLiteral("select count(*) from kontrahent where id_kontrahenta = %1").arg(id + 1)).rows(),
             QStringList{"0"});
}

void TestWfmagEngine::upgradeHistory()
{
    // The settings write batch: update when the row exists, insert otherwise.
    const QString save = QStringLiteral(
        "if (not exists(select ID_FIRMY from dbo.OLNK5_tFirmaUstawienia where ID_FIRMY = :IdFirmy and SHOPID = :ShopId))\nbegin\n"
        "  insert into dbo.OLNK5_tFirmaUstawienia (ID_FIRMY, SHOPID, USTAWIENIA) values (:IdFirmy, :ShopId, :Ustawienia)\nend\nelse\nbegin\n"
        "  update dbo.OLNK5_tFirmaUstawienia set USTAWIENIA = :Ustawienia\n\t\twhere ID_FIRMY = :IdFirmy and SHOPID = :ShopId\nend;");
    // Each repeated placeholder, such as :IdFirmy, gets its own @P number bound to the same value.
    // The first run takes the insert branch and the second takes the update branch.
    QCOMPARE(exec(save, {{"IdFirmy", 2}, {"ShopId", "SKLEP2"}, {"Ustawienia", "a=1"}}).error(), 0);
    QCOMPARE(exec(save, {{"IdFirmy", 2}, {"ShopId", "SKLEP2"}, {"Ustawienia", "a=2"}}).error(), 0);
    QCOMPARE(exec(QStringLiteral("select USTAWIENIA from OLNK5_tFirmaUstawienia where ID_FIRMY = 2")).rows(), QStringList{"a=2"});

    const QString param = QStringLiteral(
        "if exists(select wartosc from dbo.OLNK5_tDodatkoweUstawienia where id_firmy = :idFirmy and id_uzytkownika = :idUzytkownika and parametr = :Parametr)\n"
        "begin\n update dbo.OLNK5_tDodatkoweUstawienia set wartosc = :Wartosc where id_firmy = :idFirmy and id_uzytkownika = :idUzytkownika and parametr = :Parametr\nend\n"
        "else\nbegin\n insert into dbo.OLNK5_tDodatkoweUstawienia (wartosc, id_firmy, id_uzytkownika, parametr)\n   values(:Wartosc, :idFirmy, :idUzytkownika, :Parametr)\nend");
    // The first call inserts, because no row exists for firm 0, user 0 and this parameter.
    QCOMPARE(
        exec(param, {{"idFirmy", 0}, {"idUzytkownika", 0}, {"Parametr", "OstatniaWersja"}, {"Wartosc", "2026-01-01"}}).error(),
        0);
    // 'ostatniawersja' differs only in case, so under the case-insensitive collation EXISTS finds
    // the row and the update runs. Otherwise the insert would collide with the primary key, which
    // includes PARAMETR.
    QCOMPARE(
        exec(param, {{"idFirmy", 0}, {"idUzytkownika", 0}, {"Parametr", "ostatniawersja"}, {"Wartosc", "2026-02-01"}}).error(),
        0);
    // Read back with the original spelling, the row holds the second value, which shows the
    // earlier row was updated in place.
    QCOMPARE(
        exec(
            QStringLiteral(
                "select wartosc from dbo.OLNK5_tDodatkoweUstawienia where id_firmy = :idFirmy and id_uzytkownika = :idUzytkownika and parametr = :Parametr"),
            {{"idFirmy", 0}, {"idUzytkownika", 0}, {"Parametr", "OstatniaWersja"}})
            .rows(),
        QStringList{"2026-02-01"});
    // Defaults from the column definition and from ALTER TABLE ... ADD DEFAULT.
    QCOMPARE(
        exec(
            QStringLiteral(
                "insert into OLNK5_tDodatkoweUstawienia (PARAMETR) values ('x') select ID_FIRMY, ID_UZYTKOWNIKA from OLNK5_tDodatkoweUstawienia where PARAMETR = 'x'"))
            .rows(),
        QStringList{"0|0"});
}

// Expressions and their results as text; an error number instead when the
// expression must fail.
void TestWfmagEngine::values_data()
{
    // Each expression runs as "select expr". With error 0 the single cell, as show() prints it,
    // must equal expected. Otherwise only the first error number is compared.
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("error");

    QTest::newRow("int to datetime") << "cast(36161 as datetime)"
                                     << "1999-01-03 00:00:00.000" << 0;
    // The day number plus 36163 gives 76340, and "day number minus" below turns 76340 back into a
    // datetime.
    QTest::newRow("datetime to int") << "cast(cast('2010-01-01' as datetime) as int) + 36163"
                                     << "76340" << 0;
    // Casting a datetime to int rounds: noon of the day numbered 40177 becomes 40178.
    QTest::newRow("datetime to int rounds") << "cast(cast('2010-01-01 12:00' as datetime) as int)"
                                            << "40178" << 0;
    QTest::newRow("day number minus") << "CAST(76340 - 36163 as DateTime)"
                                      << "2010-01-01 00:00:00.000" << 0;
    // datetime stores time in steps of 1/300 second, so .001 rounds down to .000 and .005 rounds
    // up to .007.
    QTest::newRow("datetime 1/300 s") << "cast('2020-05-06 10:11:12.001' as datetime)"
                                      << "2020-05-06 10:11:12.000" << 0;
    QTest::newRow("datetime .005") << "cast('2020-05-06 10:11:12.005' as datetime)"
                                   << "2020-05-06 10:11:12.007" << 0;
    // The sum takes the larger scale, max(2, 3) = 3, giving 3.750. The product takes the sum of
    // the scales, 2 + 1 = 3, giving 3.000.
    QTest::newRow("decimal add scale") << "cast(1.5 as decimal(10,2)) + cast(2.25 as decimal(8,3))"
                                       << "3.750" << 0;
    QTest::newRow("decimal multiply") << "cast(1.5 as decimal(10,2)) * cast(2 as decimal(5,1))"
                                      << "3.000" << 0;
    QTest::newRow("decimal divide") << "cast(1 as decimal(10,2)) / 3"
                                    << "0.3333333333333" << 0;
    QTest::newRow("int divide") << "7 / 2"
                                << "3" << 0;
    QTest::newRow("int modulo") << "-7 % 3"
                                << "-1" << 0;
    QTest::newRow("literal decimal") << "0.1 + 0.2"
                                     << "0.3" << 0;
    // The scales 30 + 30 exceed the 38 digits available, so the result scale is cut to the 21
    // places expected.
    QTest::newRow("wide decimal multiply") << "cast(1.5 as decimal(38,30)) * cast(2 as decimal(38,30))"
                                           << "3.000000000000000000000" << 0;
    QTest::newRow("wide decimal divide") << "cast(1 as decimal(38,37)) / cast(3 as decimal(38,37))"
                                         << "0.333333" << 0;
    // Rounding at 50 places left of the point gives zero, with the literal's one decimal place
    // kept.
    QTest::newRow("round far left") << "round(1234.5, -50)"
                                    << "0.0" << 0;
    QTest::newRow("money") << "cast(12.34567 as money)"
                           << "12.3457" << 0;
    // The money value 12.345 prints with two decimals when cast to varchar, rounded to 12.35.
    QTest::newRow("money to varchar") << "cast(cast(12.345 as money) as varchar(20))"
                                      << "12.35" << 0;
    QTest::newRow("float") << "cast(1 as float) / 4"
                           << "0.25" << 0;
    // round keeps the input's scale of 3, so the result is 2.350 and not 2.35.
    QTest::newRow("round") << "round(2.345, 2)"
                           << "2.350" << 0;
    QTest::newRow("string concat") << "'KAT' + cast(12 as varchar(15))"
                                   << "KAT12" << 0;
    QTest::newRow("cast truncates") << "cast('abcdef' as varchar(3))"
                                    << "abc" << 0;
    QTest::newRow("char pads") << "cast('ab' as char(4)) + '|'"
                               << "ab  |" << 0;
    QTest::newRow("int and string") << "1 + '2'"
                                    << "3" << 0;
    QTest::newRow("substring") << "substring('001002003', 1, 3 * (3 - 1))"
                               << "001002" << 0;
    QTest::newRow("isnull") << "isnull(null, 'x')"
                            << "x" << 0;
    // isnull takes the type of its first argument, varchar(2), so 'xyz' is cut to 'xy'.
    QTest::newRow("isnull keeps first type") << "isnull(cast(null as varchar(2)), 'xyz')"
                                             << "xy" << 0;
    QTest::newRow("len ignores trailing blanks") << "len('ab  ')"
                                                 << "2" << 0;
    // replicate's result is capped at 8000 characters however large the count is.
    QTest::newRow("replicate stops at 8000") << "len(replicate('ab', 2000000000))"
                                             << "8000" << 0;
    QTest::newRow("convert style 120") << "convert(varchar(19), cast('2026-12-01 08:09:10' as datetime), 120)"
                                       << "2026-12-01 08:09:10" << 0;
    // The branch types decide the CASE result type, int over varchar. The else value 2 is returned
    // and 'x' is never converted, because its branch is not taken.
    QTest::newRow("case picks higher type") << "case when 1 = 0 then 'x' else 2 end"
                                            << "2" << 0;
    QTest::newRow("unicode literal") << "N'zażółć'"
                                     << "zażółć" << 0;
    // varchar holds code page 1250. 'ż', '€' and 'ł' survive, while the CJK character becomes '?'
    // both in the cast and in the non-N literal.
    QTest::newRow("code page 1250") << "cast(N'\u4e2dż€' as varchar(5)) + 'ł\u4e2d'"
                                    << "?ż€ł?" << 0;
    QTest::newRow("divide by zero") << "1 / 0"
                                    << "" << 8134;
    QTest::newRow("decimal divide by zero") << "1.5 / 0"
                                            << "" << 8134;
    QTest::newRow("int overflow") << "2147483647 + 1"
                                  << "" << 8115;
    QTest::newRow("tinyint overflow") << "cast(256 as tinyint)"
                                      << "" << 8115;
    QTest::newRow("decimal overflow") << "cast(123.45 as decimal(4,2))"
                                      << "" << 8115;
    // Error rows leave expected empty: only the number is checked, in the order the engine reports
    // errors.
    QTest::newRow("string to int fails") << "1 + 'x'"
                                         << "" << 245;
    QTest::newRow("string to int with point") << "cast('1.5' as int)"
                                              << "" << 245;
    QTest::newRow("string to decimal fails") << "cast('abc' as decimal(10,2))"
                                             << "" << 8114;
    QTest::newRow("bad date") << "cast('2026-13-45' as datetime)"
                              << "" << 241;
    QTest::newRow("date out of range") << "cast(3000000 as datetime)"
                                       << "" << 8115;
    QTest::newRow("dateadd out of range") << "dateadd(year, 9000, getdate())"
                                          << "" << 517;
    // Adding 1.5 to a datetime adds one and a half days.
    QTest::newRow("datetime arithmetic") << "cast('2026-01-31' as datetime) + 1.5"
                                         << "2026-02-01 12:00:00.000" << 0;
    QTest::newRow("subtract strings") << "'a' - 'b'"
                                      << "" << 8117;
    QTest::newRow("unknown function") << "nosuchfunction(1)"
                                      << "" << 195;
    QTest::newRow("missing argument") << "len()"
                                      << "" << 174;
    QTest::newRow("too many arguments") << "charindex('a', 'b', 1, 2)"
                                        << "" << 189;
    QTest::newRow("no arguments") << "substring()"
                                  << "" << 174;
}

void TestWfmagEngine::values()
{
    QFETCH(QString, expr);
    QFETCH(QString, expected);
    QFETCH(int, error);
    // The expression is not wrapped, so any error it raises is the batch's first error.
    Outcome o = exec(QStringLiteral("select ") + expr);
    QCOMPARE(o.error(), error);
    if (!error)
        QCOMPARE(o.rows(), QStringList{expected});
}

// Each condition is evaluated under the database collation: case-insensitive and accent-sensitive,
// with Polish letter order and trailing blanks ignored when comparing.
void TestWfmagEngine::collation_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("holds");
    QTest::newRow("case-insensitive") << "'abc' = 'ABC'" << true;
    QTest::newRow("Polish case-insensitive") << "N'żółw' = N'ŻÓŁW'" << true;
    QTest::newRow("accent-sensitive") << "N'ą' = 'a'" << false;
    QTest::newRow("l and ł differ") << "N'łąka' = 'laka'" << false;
    QTest::newRow("trailing blanks ignored") << "'ab' = 'ab   '" << true;
    QTest::newRow("leading blanks count") << "' ab' = 'ab'" << false;
    QTest::newRow("ą after every a") << "N'ą' > 'az'" << true;
    QTest::newRow("ą before b") << "N'ą' < 'b'" << true;
    QTest::newRow("ł after l") << "N'ła' > 'lz'" << true;
    QTest::newRow("ż after ź") << "N'ż' > N'ź'" << true;
    QTest::newRow("ź after z") << "N'ź' > 'z'" << true;
    QTest::newRow("in list") << "'SR-m8' in ('x', 'sr-M8  ')" << true;
    QTest::newRow("like case-insensitive") << "'Śruba M8' like N'śru%'" << true;
    QTest::newRow("like underscore") << "'abc' like 'a_c'" << true;
    QTest::newRow("not like") << "'abc' not like 'b%'" << true;
    QTest::newRow("int with numeric string") << "10 = '10'" << true;
    QTest::newRow("between") << "5 between 1 and 5" << true;
}

void TestWfmagEngine::collation()
{
    QFETCH(QString, condition);
    QFETCH(bool, holds);
    // Inside CASE an unknown result counts as false, so each row yields 1 or 0 even if NULL is
    // involved.
    Outcome o = exec(QStringLiteral("select case when %1 then 1 else 0 end").arg(condition));
    QCOMPARE(o.error(), 0);
    QCOMPARE(o.rows(), QStringList{holds ? "1" : "0"});
}

void TestWfmagEngine::polishOrdering()
{
    // Primary key on nvarchar, so the key's uniqueness follows the same collation as ORDER BY.
    ok(QStringLiteral("create table dbo.slowa (s nvarchar(20) not null constraint PK_slowa primary key)"));
    ok(QStringLiteral(
        "insert into slowa values (N'zebra'), (N'Łódź'), (N'ćma'), (N'lody'), (N'Ala'), (N'ąkla'), (N'Bąk'), (N'żaba'), (N'źrebię'), (N'cukier')"));
    // Each accented letter sorts right after its base letter (a, ą, b, c, ć, l, ł, z, ź, ż), and
    // case does not change the order.
    QCOMPARE(exec(QStringLiteral("select s from slowa order by s")).rows(),
             QStringList({"Ala", "ąkla", "Bąk", "cukier", "ćma", "lody", "Łódź", "zebra", "źrebię", "żaba"}));
    // The key follows the collation: a differently cased duplicate is refused.
    QCOMPARE(exec(QStringLiteral("insert into slowa values (N'ZEBRA  ')")).error(), 2627);
    QCOMPARE(exec(QStringLiteral("select count(*) from slowa where s = 'ZEBRA'")).rows(), QStringList{"1"});
    // Only 'zebra' matches 'z%' and only 'żaba' matches N'ż%', because 'źrebię' starts with
    // another letter. Z and Ż stay distinct, since upper() and DISTINCT are accent-sensitive.
    QCOMPARE(
        exec(QStringLiteral("select distinct upper(left(s, 1)) from slowa where s like 'z%' or s like N'ż%' order by 1")).rows(),
        QStringList({"Z", "Ż"}));
    // Groups keep the stored form of their first letter, so 'A' and 'c' come out as they are
    // stored. IN ('a', 'c') matches them case-insensitively, while 'ą' and 'ć' are separate groups
    // and fail it.
    QCOMPARE(
        exec(
            QStringLiteral(
                "select g = left(s, 1), n = count(*) from slowa group by left(s, 1) having count(*) > 0 and left(s, 1) in ('a', 'c') order by g"))
            .rows(),
        QStringList({"A|1", "c|1"}));
}

// Lookups that name the whole primary key, including NULL keys, keys given as text, and joins
// whose inner table is reached by its key.
void TestWfmagEngine::keyLookups()
{
    // Reads that name the whole primary key give the same rows as scans.
    QCOMPARE(
        exec(
            QStringLiteral(
                "select NAZWA from CENA_ARTYKULU c join cena n on n.ID_CENY = c.ID_CENY where c.ID_ARTYKULU = :a and c.ID_CENY = :c"),
            {{"a", 1}, {"c", 2}})
            .rows(),
        QStringList{"Hurtowa"});
    // A NULL key part matches nothing, so the count is 0 and not an error.
    QCOMPARE(exec(QStringLiteral("select count(*) from CENA_ARTYKULU where ID_ARTYKULU = :a and ID_CENY = :c"),
                  {{"a", 1}, {"c", QVariant()}})
                 .rows(),
             QStringList{"0"});
    // The bound 'pl  ' equals 'PL' under case-insensitive comparison with trailing blanks ignored.
    QCOMPARE(exec(QStringLiteral("select NAZWA from KRAJE where SYM_KRAJU = :s"), {{"s", "pl  "}}).rows(), QStringList{"Polska"});
    QCOMPARE(exec(QStringLiteral("select NAZWA from KRAJE where SYM_KRAJU = 'XX' or SYM_KRAJU = 'DE'")).rows(),
             QStringList{"Niemcy"});
    // '2' converts to the int key. 'x' does not, and the failed conversion is error 245.
    QCOMPARE(exec(QStringLiteral("select ID_FIRMY from firma where ID_FIRMY = '2'")).rows(), QStringList{"2"});
    QCOMPARE(exec(QStringLiteral("select ID_FIRMY from firma where ID_FIRMY = 'x'")).error(), 245);
    // Joins that read the inner table by its key: missing and NULL keys, inner and outer joins.
    QCOMPARE(
        exec(
            QStringLiteral(
                "select a.ID_ARTYKULU, sv.STAWKA from ARTYKUL a left join STAWKA_VAT sv on sv.KOD_VAT = a.VAT_SPRZEDAZY order by 1"))
            .rows(),
        QStringList({"1|23.00", "2|8.00", "3|23.00", "4|NULL"}));
    // Only article 2 has ID_JEDNOSTKI_SPRZ set, so the inner join on that nullable column gives
    // one row.
    QCOMPARE(
        exec(QStringLiteral("select a.NAZWA, j.SKROT from ARTYKUL a join jednostka j on j.ID_JEDNOSTKI = a.ID_JEDNOSTKI_SPRZ"))
            .rows(),
        QStringList{"Nakrętka M8|opak."});
    // The right join keeps all four articles, including those without a price-1 row.
    QCOMPARE(
        exec(QStringLiteral(
                 "select count(*) from CENA_ARTYKULU c right join ARTYKUL a on a.ID_ARTYKULU = c.ID_ARTYKULU and c.ID_CENY = 1"))
            .rows(),
        QStringList{"4"});
    // Warehouse-1 articles with stock above 0 are 1 (100) and 2 (50), while article 4 has 0. Only
    // article 1 has price 2, so article 2 shows NULL. DESC puts 2 first.
    QCOMPARE(
        exec(
            QStringLiteral(
                "select a.ID_ARTYKULU, c.CENA_NETTO from ARTYKUL a left join CENA_ARTYKULU c on c.ID_ARTYKULU = a.ID_ARTYKULU and c.ID_CENY = :c"
                " where a.ID_MAGAZYNU = 1 and a.STAN > 0 order by a.ID_ARTYKULU desc"),
            {{"c", 2}})
            .rows(),
        QStringList({"2|NULL", "1|9.0000"}));
    // Correlated: the key value comes from the outer row.
    QCOMPARE(
        exec(
            QStringLiteral(
                "select k.NAZWA, (select f.NAZWA from firma f where f.ID_FIRMY = k.ID_FIRMY) from kontrahent k where k.ID_KONTRAHENTA in (1, 4) order by 1"))
            .rows(),
        QStringList({"Obcy|Druga", "Zenon|Ostrolink"}));
}

// Reads that fix a column that is not a key (through its index, or a long
// IN list taken as a set) give the rows a scan gives: collation, NULLs, the
// values of the outer row, other conditions.
void TestWfmagEngine::columnIndexReads_data()
{
    // The idx rows are (1,'ab',1), (2,'AB  ',1), (3,'cd',2), (4,NULL,1) and (5,'ab',2). Rows 1, 2
    // and 5 share a KOD under the collation, and row 4's NULL KOD matches nothing in IN and is
    // excluded by any NOT IN.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("binds");
    QTest::addColumn<QStringList>("rows");
    // Ten values that match no row make the IN lists long enough to be read as a set, which is the
    // case these rows check against a scan.
    const QString tenOthers = QStringLiteral("'q1', 'q2', 'q3', 'q4', 'q5', 'q6', 'q7', 'q8', 'q9', 'q10'");
    QTest::newRow("equality, other case and trailing blanks")
        << QStringLiteral("select ID from idx where KOD = 'Ab' order by ID") << QVariantMap() << QStringList({"1", "2", "5"});
    QTest::newRow("equality with a parameter")
        << QStringLiteral("select ID from idx where KOD = :k and MAG = 2") << QVariantMap{{"k", "AB"}} << QStringList{"5"};
    QTest::newRow("equality with NULL") << QStringLiteral("select ID from idx where KOD = :k") << QVariantMap{{"k", QVariant()}}
                                        << QStringList();
    QTest::newRow("integer column") << QStringLiteral("select ID from idx where MAG = 2 order by ID") << QVariantMap()
                                    << QStringList({"3", "5"});
    QTest::newRow("long IN list")
        << QStringLiteral("select ID from idx where KOD in (%1, 'CD', 'ab ') and MAG = 1 order by ID").arg(tenOthers)
        << QVariantMap() << QStringList({"1", "2"});
    QTest::newRow("long IN list of parameters")
        << QStringLiteral("select ID from idx where KOD in (:a, :b, %1) order by ID desc").arg(tenOthers)
        << QVariantMap{{"a", "cd"}, {"b", "zz"}} << QStringList{"3"};
    // Row 4 has KOD NULL. NOT IN on NULL is unknown, so only row 3 qualifies.
    QTest::newRow("long NOT IN list")
        << QStringLiteral("select ID from idx where KOD not in (%1, 'ab') order by ID").arg(tenOthers) << QVariantMap()
        << QStringList{"3"};
    // A NULL in a NOT IN list makes every comparison unknown, so no row comes back.
    QTest::newRow("long NOT IN list with NULL")
        << QStringLiteral("select ID from idx where KOD not in (%1, NULL)").arg(tenOthers) << QVariantMap() << QStringList();
    QTest::newRow("long IN list of numbers")
        << QStringLiteral("select ID from idx where MAG in (5, 6, 7, 8, 9, 10, 11, 12, 13, 2) order by ID") << QVariantMap()
        << QStringList({"3", "5"});
    const QString nineNumbers = QStringLiteral("20, 21, 22, 23, 24, 25, 26, 27, 28");
    // a is an int QVariant and b a qint64. toValue maps both to intV, so both find their keys.
    QTest::newRow("long IN list of integer parameters on the key")
        << QStringLiteral("select ID from idx where ID in (:a, :b, %1) order by ID").arg(nineNumbers)
        << QVariantMap{{"a", 4}, {"b", qint64(2)}} << QStringList({"2", "4"});
    QTest::newRow("long IN list of numbers with NULL")
        << QStringLiteral("select ID from idx where MAG in (%1, NULL, 2) order by ID").arg(nineNumbers) << QVariantMap()
        << QStringList({"3", "5"});
    QTest::newRow("long NOT IN list of numbers")
        << QStringLiteral("select ID from idx where MAG not in (%1, 2) order by ID").arg(nineNumbers) << QVariantMap()
        << QStringList({"1", "2", "4"});
    QTest::newRow("long NOT IN list of numbers with NULL")
        << QStringLiteral("select ID from idx where MAG not in (%1, NULL)").arg(nineNumbers) << QVariantMap() << QStringList();
    // The decimal 2.0 must still match the int value 2.
    QTest::newRow("long IN list of numbers and a decimal")
        << QStringLiteral("select ID from idx where MAG in (%1, 2.0) order by ID").arg(nineNumbers) << QVariantMap()
        << QStringList({"3", "5"});
    // For each outer row the subquery counts same-KOD rows with MAG 1. 'ab' and 'AB  ' give 2,
    // 'cd' gives 0, and a NULL KOD gives 0.
    QTest::newRow("value of the outer row") << QStringLiteral(
        "select i.ID, (select count(*) from idx j where j.KOD = i.KOD and j.MAG in (1)) from idx i order by i.ID")
                                            << QVariantMap() << QStringList({"1|2", "2|2", "3|0", "4|0", "5|2"});
    // For rows 3 and 5 (MAG 2), the max ID with the same KOD is 3 for 'cd' and 5 for 'ab', whose
    // matches are 1, 2 and 5.
    QTest::newRow("outer row and a join") << QStringLiteral(
        "select i.ID, (select max(j.ID) from idx j join idx k on k.ID = j.ID where j.KOD = i.KOD) from idx i where i.MAG = 2 order by 1")
                                          << QVariantMap() << QStringList({"3|3", "5|5"});
}

void TestWfmagEngine::columnIndexReads()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, binds);
    QFETCH(QStringList, rows);
    // The table is created on the first data row only. Every row then clears and refills it, so
    // each query sees the same five rows.
    ok(QStringLiteral(
        "if object_id('dbo.idx') is null create table dbo.idx (ID int not null primary key, KOD varchar(20) null, MAG int null)"));
    ok(QStringLiteral("delete from idx"));
    ok(QStringLiteral("insert into idx values (1, 'ab', 1), (2, 'AB  ', 1), (3, 'cd', 2), (4, NULL, 1), (5, 'ab', 2)"));
    const Outcome o = exec(sql, binds);
    QVERIFY2(o.errors.isEmpty(), qPrintable(o.errorText()));
    QCOMPARE(o.rows(), rows);
}

// A chain of three or more inner and left joins is read row by row through
// all its joins; it gives the rows, in the same order, that the same joins
// give nested one at a time (the inner pair as a derived table): keys found,
// missing and NULL, several matches of a condition that is not a key, a
// condition on a column of the middle table, a WHERE on the first table.
void TestWfmagEngine::joinChains_data()
{
    QTest::addColumn<QString>("from");   // {a} joined with {b}; then {c}
    QTest::addColumn<QString>("nested"); // the same with a b as x
    QTest::addColumn<QString>("rest");   // joins after the first two, and WHERE
    QTest::addColumn<int>("count");
    // The counts follow from jc0 (A, K1, K2): (5,1,2), (1,2,NULL), (4,NULL,3), (2,9,1), (3,1,9),
    // (6,3,3), and jc1 keys 1 to 3. Left joins keep all 6 rows, and the inner join drops A 4 (NULL
    // key) and A 2 (missing 9), leaving 4.
    QTest::newRow("left joins by key, missing and NULL keys")
        << QStringLiteral("jc0 a left join jc1 b on b.K = a.K1") << QStringLiteral("x.A, x.K1, x.BV")
        << QStringLiteral("left join jc1 c on c.K = %1K2") << 6;
    QTest::newRow("inner join drops rows, then a left join")
        << QStringLiteral("jc0 a join jc1 b on b.K = a.K1") << QStringLiteral("x.A, x.K1, x.BV")
        << QStringLiteral("left join jc1 c on c.K = %1K2") << 4;
    // jc2 has three rows with K 1, so A 5 and A 3 give three rows each. The other four rows give
    // one each, 10 in all.
    QTest::newRow("several matches of a condition that is not a key")
        << QStringLiteral("jc0 a left join jc2 b on b.K = a.K1") << QStringLiteral("x.A, x.K1, x.BV")
        << QStringLiteral("left join jc1 c on c.K = %1K2 and c.V <> 'z'") << 10;
    // The third join matches b.N against jc1 keys. Only the jc2 rows with N 3 or 1 (for A 5 and
    // 3), N 1 (for A 1) and N 2 (for A 6) survive the inner join, which gives 6.
    QTest::newRow("condition on the middle table's column")
        << QStringLiteral("jc0 a left join jc2 b on b.K = a.K1") << QStringLiteral("x.A, x.K1, x.BV")
        << QStringLiteral("join jc1 c on c.K = %2N") << 6;
    QTest::newRow("WHERE on the first table")
        << QStringLiteral("jc0 a left join jc1 b on b.K = a.K1") << QStringLiteral("x.A, x.K1, x.BV")
        << QStringLiteral("left join jc1 c on c.K = %1K2 where %1A > 2") << 4;
}

// Compares a flat join chain with the same joins where the first pair is a derived table x. In
// rest, %1 marks a column of the first table and %2 one of the middle table; both become "a." or
// "b." in the chain and "x." in the nested form.
void TestWfmagEngine::joinChains()
{
    QFETCH(QString, from);
    QFETCH(QString, nested);
    QFETCH(QString, rest);
    QFETCH(int, count);
    ok(QStringLiteral(
        "if object_id('dbo.jc0') is null create table dbo.jc0 (A int not null primary key, K1 int null, K2 int null)"));
    ok(QStringLiteral("if object_id('dbo.jc1') is null create table dbo.jc1 (K int not null primary key, V varchar(5) null)"));
    ok(QStringLiteral(
        "if object_id('dbo.jc2') is null create table dbo.jc2 (ID int not null primary key, K int null, N int null)"));
    ok(QStringLiteral("delete from jc0\ndelete from jc1\ndelete from jc2"));
    ok(QStringLiteral("insert into jc0 values (5, 1, 2), (1, 2, NULL), (4, NULL, 3), (2, 9, 1), (3, 1, 9), (6, 3, 3)"));
    ok(QStringLiteral("insert into jc1 values (3, 'c'), (1, 'a'), (2, 'z')"));
    ok(QStringLiteral("insert into jc2 values (10, 1, 3), (11, 2, 1), (12, 1, NULL), (13, 3, 2), (14, 1, 1)"));
    // A rest that refers to the middle table needs b.N exposed from the derived table, so the
    // nested form can resolve x.N.
    const bool middle = rest.contains(QLatin1String("%2"));
    // jc2 has no V column, so its N is selected in its place.
    const QString bValue = from.contains(QLatin1String("jc2")) ? QStringLiteral("b.N") : QStringLiteral("b.V");
    const QString chain = QStringLiteral("select a.A, a.K1, %1, c.K, c.V from %2 %3")
                              .arg(bValue, from,
                                   QString(rest)
                                       .replace(QLatin1String("%1"), QLatin1String("a."))
                                       .replace(QLatin1String("%2"), QLatin1String("b.")));
    // Passes a.K2 through the derived table so rest's %1K2 becomes x.K2. The middle value is
    // renamed BV, as the nested column lists expect.
    const QString viaDerived = QStringLiteral("select %1, c.K, c.V from (select a.A, a.K1, a.K2, %2 as BV%3 from %4) x %5")
                                   .arg(nested, bValue, middle ? QStringLiteral(", b.N") : QString(), from,
                                        QString(rest)
                                            .replace(QLatin1String("%1"), QLatin1String("x."))
                                            .replace(QLatin1String("%2"), QLatin1String("x.")));
    const Outcome a = exec(chain);
    const Outcome b = exec(viaDerived);
    QVERIFY2(a.errors.isEmpty(), qPrintable(a.errorText()));
    QVERIFY2(b.errors.isEmpty(), qPrintable(b.errorText()));
    // Rows are compared in order, so the chain must also give the nested form's row order.
    QCOMPARE(a.rows(), b.rows());
    // The fixed count catches both forms returning the same wrong rows.
    QCOMPARE(a.rows().size(), count);
}

// A read after a write sees the write, also one rolled back.
void TestWfmagEngine::columnIndexAfterWrites()
{
    // The table is created only once. The reads that follow depend on each preceding write, so the
    // steps cannot be reordered.
    ok(QStringLiteral(
        "if object_id('dbo.idx2') is null create table dbo.idx2 (ID int not null primary key, KOD varchar(20) null)"));
    ok(QStringLiteral("insert into idx2 values (1, 'ab'), (2, 'cd')"));
    auto ids = [this] { return exec(QStringLiteral("select ID from idx2 where KOD = 'ab' order by ID")).rows(); };
    QCOMPARE(ids(), QStringList{"1"});
    ok(QStringLiteral("insert into idx2 values (3, 'ab')"));
    QCOMPARE(ids(), QStringList({"1", "3"}));
    ok(QStringLiteral("update idx2 set KOD = 'ab' where ID = 2"));
    QCOMPARE(ids(), QStringList({"1", "2", "3"}));
    ok(QStringLiteral("delete from idx2 where ID = 1"));
    QCOMPARE(ids(), QStringList({"2", "3"}));
    // The transaction stays open after this batch. The same session's next read sees row 4's 'AB'
    // and row 2's change to 'x'.
    ok(QStringLiteral("begin tran\ninsert into idx2 values (4, 'AB')\nupdate idx2 set KOD = 'x' where ID = 2"));
    QCOMPARE(ids(), QStringList({"3", "4"}));
    // Rollback restores row 2's 'ab' and removes row 4, so the read shows the committed state
    // again.
    ok(QStringLiteral("rollback"));
    QCOMPARE(ids(), QStringList({"2", "3"}));
    ok(QStringLiteral("truncate table idx2"));
    QCOMPARE(ids(), QStringList());
}

// An IN list or "=" on a one-column whole-number primary key reads the key's
// own index, which every write keeps; it gives the rows (and errors) that the
// same condition gives on "ID + 0", which no index serves: duplicates and
// NULLs in the list, values the key's type cannot hold, values that are no
// number, and reads after inserts, key updates, deletes and a rollback.
void TestWfmagEngine::keyIndexReads_data()
{
    // The key type is text placed into CREATE TABLE, so each row can test a different whole-number
    // width.
    QTest::addColumn<QString>("type");      // the key's type
    QTest::addColumn<QString>("writes");    // run after the rows 1 ... 6 and (but in tinyint) -2 were added
    QTest::addColumn<QString>("condition"); // on ID; read again on "ID + 0"
    QTest::addColumn<QVariantMap>("binds");
    QTest::addColumn<QStringList>("rows"); // ID|V ascending
    QTest::addColumn<int>("error");
    const QString none;
    const QString tenMissing = QStringLiteral("20, 21, 22, 23, 24, 25, 26, 27, 28, 29");
    QTest::newRow("duplicates in the list") << QStringLiteral("int") << none << QStringLiteral("ID in (2, 2, 5, 2)")
                                            << QVariantMap() << QStringList({"2|b", "5|e"}) << 0;
    QTest::newRow("duplicate parameters in a long list")
        << QStringLiteral("int") << none << QStringLiteral("ID in (:a, :b, :a, %1)").arg(tenMissing)
        << QVariantMap{{"a", 3}, {"b", qint64(3)}} << QStringList{"3|c"} << 0;
    QTest::newRow("NULL in the list") << QStringLiteral("int") << none << QStringLiteral("ID in (3, NULL, 1)") << QVariantMap()
                                      << QStringList({"1|a", "3|c"}) << 0;
    QTest::newRow("NULL parameters in a long list")
        << QStringLiteral("int") << none << QStringLiteral("ID in (:a, :b, %1, 6)").arg(tenMissing)
        << QVariantMap{{"a", QVariant()}, {"b", 4}} << QStringList({"4|NULL", "6|f"}) << 0;
    QTest::newRow("NULLs only") << QStringLiteral("int") << none << QStringLiteral("ID in (NULL, NULL)") << QVariantMap()
                                << QStringList() << 0;
    QTest::newRow("equality with NULL") << QStringLiteral("int") << none << QStringLiteral("ID = :k")
                                        << QVariantMap{{"k", QVariant()}} << QStringList() << 0;
    QTest::newRow("equality with a parameter")
        << QStringLiteral("int") << none << QStringLiteral("ID = :k") << QVariantMap{{"k", 5}} << QStringList{"5|e"} << 0;
    QTest::newRow("negative and zero") << QStringLiteral("int") << none << QStringLiteral("ID in (-2, -1, 0)") << QVariantMap()
                                       << QStringList{"-2|m"} << 0;
    // 3000000000 and -3000000000 cannot be int key values. They match nothing and raise no error,
    // so only 4 is found.
    QTest::newRow("above the int range") << QStringLiteral("int") << none << QStringLiteral("ID in (3000000000, 4, -3000000000)")
                                         << QVariantMap() << QStringList{"4|NULL"} << 0;
    QTest::newRow("parameter above the int range") << QStringLiteral("int") << none << QStringLiteral("ID in (:a, 6)")
                                                   << QVariantMap{{"a", qint64(5000000001)}} << QStringList{"6|f"} << 0;
    // A tinyint holds 0 to 255, so 300, -1 and 256 find nothing. Row -2 was never inserted for
    // tinyint.
    QTest::newRow("beyond a tinyint key") << QStringLiteral("tinyint") << none << QStringLiteral("ID in (300, -1, 256, 2)")
                                          << QVariantMap() << QStringList{"2|b"} << 0;
    QTest::newRow("smallint key, long list beyond its range")
        << QStringLiteral("smallint") << none << QStringLiteral("ID in (%1, 40000, -2, 1)").arg(tenMissing) << QVariantMap()
        << QStringList({"-2|m", "1|a"}) << 0;
    // 705032704 is 5000000000 - 4294967296, the value the big key would have if cut to 32 bits.
    // Only the true key may match.
    QTest::newRow("bigint key beyond the int range")
        << QStringLiteral("bigint") << QStringLiteral("insert into kx values (5000000000, 'big')")
        << QStringLiteral("ID in (5000000000, 1, 705032704)") << QVariantMap() << QStringList({"1|a", "5000000000|big"}) << 0;
    // ' 5' with a leading blank still converts to 5 when compared with the int key.
    QTest::newRow("numbers as text") << QStringLiteral("int") << none << QStringLiteral("ID in ('3', ' 5', 1)") << QVariantMap()
                                     << QStringList({"1|a", "3|c", "5|e"}) << 0;
    QTest::newRow("text that is no number") << QStringLiteral("int") << none << QStringLiteral("ID in ('x', 1)") << QVariantMap()
                                            << QStringList() << 245;
    // 3.5 equals no whole-number key, while 2.0 matches 2.
    QTest::newRow("decimal values") << QStringLiteral("int") << none << QStringLiteral("ID in (2.0, 3.5, 4)") << QVariantMap()
                                    << QStringList({"2|b", "4|NULL"}) << 0;
    QTest::newRow("after inserts") << QStringLiteral("int") << QStringLiteral("insert into kx values (10, 'j'), (7, 'g')")
                                   << QStringLiteral("ID in (7, 10, 11, 1)") << QVariantMap()
                                   << QStringList({"1|a", "7|g", "10|j"}) << 0;
    QTest::newRow("after key updates") << QStringLiteral("int")
                                       << QStringLiteral("update kx set ID = ID + 100 where ID in (2, 3)")
                                       << QStringLiteral("ID in (2, 3, 102, 103, 4)") << QVariantMap()
                                       << QStringList({"4|NULL", "102|b", "103|c"}) << 0;
    // One update swaps keys 1 and 6. Each V follows its row, so key 1 now holds 'f' and key 6
    // holds 'a'.
    QTest::newRow("after keys were swapped")
        << QStringLiteral("int") << QStringLiteral("update kx set ID = case ID when 1 then 6 else 1 end where ID in (1, 6)")
        << QStringLiteral("ID in (1, 6)") << QVariantMap() << QStringList({"1|f", "6|a"}) << 0;
    QTest::newRow("after deletes") << QStringLiteral("int") << QStringLiteral("delete from kx where ID in (1, 3)")
                                   << QStringLiteral("ID in (-2, 1, 2, 3, 4, 5, 6)") << QVariantMap()
                                   << QStringList({"-2|m", "2|b", "4|NULL", "5|e", "6|f"}) << 0;
    QTest::newRow("a key deleted and added again")
        << QStringLiteral("int") << QStringLiteral("delete from kx where ID = 4\ninsert into kx values (4, 'd')")
        << QStringLiteral("ID = 4") << QVariantMap() << QStringList{"4|d"} << 0;
    // Everything between begin tran and rollback is undone: 8 and 9 are absent, and 2 and 5 are
    // back with their values.
    QTest::newRow("writes rolled back") << QStringLiteral("int")
                                        << QStringLiteral(
                                               "begin tran\ninsert into kx values (8, 'h')\ndelete from kx where ID = 2\n"
                                               "update kx set ID = 9 where ID = 5\nrollback")
                                        << QStringLiteral("ID in (2, 5, 8, 9)") << QVariantMap() << QStringList({"2|b", "5|e"})
                                        << 0;
    QTest::newRow("after truncate") << QStringLiteral("int")
                                    << QStringLiteral("truncate table kx\ninsert into kx values (6, 'z'), (1, 'y')")
                                    << QStringLiteral("ID in (1, 2, 6)") << QVariantMap() << QStringList({"1|y", "6|z"}) << 0;
}

void TestWfmagEngine::keyIndexReads()
{
    QFETCH(QString, type);
    QFETCH(QString, writes);
    QFETCH(QString, condition);
    QFETCH(QVariantMap, binds);
    QFETCH(QStringList, rows);
    QFETCH(int, error);
    // Dropped and recreated for every row because the key type changes from row to row.
    ok(QStringLiteral("if object_id('dbo.kx') is not null drop table dbo.kx"));
    ok(QStringLiteral("create table dbo.kx (ID %1 not null primary key, V varchar(10) null)").arg(type));
    ok(QStringLiteral("insert into kx values (3, 'c'), (1, 'a'), (5, 'e'), (2, 'b'), (6, 'f'), (4, NULL)"));
    // The -2 row is left out for tinyint, whose range has no negative values.
    if (type != QLatin1String("tinyint"))
        ok(QStringLiteral("insert into kx values (-2, 'm')"));
    if (!writes.isEmpty())
        ok(writes);
    const QString read = QStringLiteral("select ID, V from kx where %1 order by ID");
    const Outcome byKey = exec(read.arg(condition), binds);
    // Every condition starts with "ID " followed by "in" or "=", so one replace turns the key read
    // into a computed-expression read of the same rows. Both reads use the same binds.
    const Outcome scanned = exec(read.arg(QString(condition).replace(QLatin1String("ID "), QLatin1String("ID + 0 "))), binds);
    // The key read must agree with the scanned read, error and rows alike, before either is
    // checked against the fixed expectation.
    QCOMPARE(byKey.error(), scanned.error());
    QCOMPARE(byKey.rows(), scanned.rows());
    QCOMPARE(byKey.error(), error);
    QCOMPARE(byKey.rows(), rows);
}

void TestWfmagEngine::threeValuedLogic()
{
    // "= NULL" is never true, so nothing is counted.
    QCOMPARE(exec(QStringLiteral("select count(*) from kontrahent where NIP = NULL")).rows(), QStringList{"0"});
    // NOT of unknown is still unknown, so the two contractors with NIP NULL are not counted. Of
    // the five contractors (one added by contractorInsertBatch), two remain.
    QCOMPARE(exec(QStringLiteral("select count(*) from kontrahent where not (NIP = '333')")).rows(), QStringList{"2"});
    QCOMPARE(exec(QStringLiteral("select count(*) from kontrahent where NIP is null")).rows(), QStringList{"2"});
    QCOMPARE(exec(QStringLiteral("select count(*) from kontrahent where ID_KONTRAHENTA not in (1, null)")).rows(),
             QStringList{"0"});
    // "<= 4" excludes the contractor added earlier. Two NIPs are set, four rows exist and two
    // distinct firms appear.
    QCOMPARE(
        exec(QStringLiteral("select count(NIP), count(*), count(distinct ID_FIRMY) from kontrahent where ID_KONTRAHENTA <= 4"))
            .rows(),
        QStringList{"2|4|2"});
    // Aggregates over no rows return one row of NULLs, not zero rows.
    QCOMPARE(exec(QStringLiteral("select max(NIP), sum(ID_GRUPY) from kontrahent where 1 = 0")).rows(), QStringList{"NULL|NULL"});
}

void TestWfmagEngine::errors_data()
{
    // Each row fixes the first error's number and its full text, and errors() also checks severity
    // and the Done flag.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("syntax") << "select nazwa frm kontrahent" << 102 << "Incorrect syntax near 'kontrahent'.";
    QTest::newRow("keyword") << "select * from where" << 156 << "Incorrect syntax near the keyword 'where'.";
    QTest::newRow("undeclared variable") << "set @x = 1" << 137 << "Must declare the scalar variable \"@x\".";
    QTest::newRow("invalid object") << "select * from dbo.nieznana" << 208 << "Invalid object name 'dbo.nieznana'.";
    QTest::newRow("invalid column") << "select nieznana from kontrahent" << 207 << "Invalid column name 'nieznana'.";
    QTest::newRow("existing object") << "create table kontrahent (a int)" << 2714
                                     << "There is already an object named 'kontrahent' in the database.";
    QTest::newRow("drop missing view") << "drop view dbo.brak" << 3701
                                       << "Cannot drop the view 'brak', because it does not exist or you do not have permission.";
    QTest::newRow("commit without begin") << "commit tran" << 3902
                                          << "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.";
    QTest::newRow("rollback without begin") << "rollback" << 3903
                                            << "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.";
    QTest::newRow("missing procedure") << "exec dbo.nie_ma 1" << 2812 << "Could not find stored procedure 'dbo.nie_ma'.";
    // Only two of eight arguments are given. The first missing one, @id_typu, is named, and the
    // procedure is given without its schema.
    QTest::newRow("missing argument")
        << "exec dbo.JL_PobierzFormatNumeracji_Server 1, 2" << 201
        << "Procedure or function 'JL_PobierzFormatNumeracji_Server' expects parameter '@id_typu', which was not supplied.";
    QTest::newRow("not grouped")
        << "select k.NAZWA, count(*) from kontrahent k group by k.ID_FIRMY" << 8120
        << "Column 'k.NAZWA' is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause.";
    QTest::newRow("not grouped without group by")
        << "select NAZWA, max(ID_FIRMY) from kontrahent" << 8120
        << "Column 'kontrahent.NAZWA' is invalid in the select list because it is not contained in either an aggregate function or the GROUP BY clause.";
    // The first row's NAZWA is converted to int for the comparison, so its value appears in the
    // message.
    QTest::newRow("conversion") << "select * from kontrahent where NAZWA = 1" << 245
                                << "Conversion failed when converting the varchar value 'Zenon' to data type int.";
    QTest::newRow("subquery rows")
        << "select (select ID_FIRMY from firma)" << 512
        << "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= or when the subquery is used as an expression.";
    QTest::newRow("null into not null")
        << "insert into firma (ID_FIRMY, NAZWA) values (9, null)" << 515
        << "Cannot insert the value NULL into column 'NAZWA', table 'WFMAG_TEST.dbo.firma'; column does not allow nulls. INSERT fails.";
    QTest::newRow("duplicate key")
        << "insert into CENA_ARTYKULU values (1, 1, 0, 0)" << 2627
        << "Violation of PRIMARY KEY constraint 'PK_CENA_ARTYKULU'. Cannot insert duplicate key in object 'dbo.CENA_ARTYKULU'. The duplicate key value is (1, 1).";
}

void TestWfmagEngine::errors()
{
    QFETCH(QString, sql);
    QFETCH(int, number);
    QFETCH(QString, text);
    Outcome o = exec(sql);
    QCOMPARE(o.error(), number);
    QCOMPARE(o.errorText(), text);
    // At least one Done item must carry the error flag, besides the message itself.
    bool doneWithError = false;
    for (const Item &i : o.items)
        doneWithError = doneWithError || (i.kind == Item::Done && i.error);
    QVERIFY(doneWithError);
    // Every error message must have severity 16. procName is set only for the missing-argument
    // error raised on the procedure call.
    for (const Item &i : o.items)
        if (i.kind == Item::Message && i.severity > 10) {
            QCOMPARE(i.severity, 16);
            QCOMPARE(i.procName, number == 201 ? QStringLiteral("JL_PobierzFormatNumeracji_Server") : QString());
        }
}

void TestWfmagEngine::raiserrorAndPrint()
{
    // %s and %d take the extra arguments in order. @@ERROR right after RAISERROR holds 50000.
    // PRINT and severity-10 RAISERROR are informational and stay out of Outcome::errors, which
    // keeps only severities above 10.
    Outcome o = exec(QStringLiteral("declare @n int = 7\nRAISERROR('Brak artykułu %s w magazynie %d', 16, 1, 'ART-1', @n)\n"
                                    "select @@ERROR\nPRINT 'info'\nraiserror(N'tylko informacja', 10, 2)"));
    QCOMPARE(o.errors, QVector<int>{50000});
    QCOMPARE(o.errorText(), QStringLiteral("Brak artykułu ART-1 w magazynie 7"));
    QCOMPARE(o.rows(), QStringList{"50000"});
    QStringList infos;
    for (const Item &i : o.items)
        if (i.kind == Item::Message && i.severity <= 10)
            infos << QStringLiteral("%1:%2:%3").arg(i.number).arg(i.severity).arg(i.text);
    // PRINT comes out as number 0 and severity 0. The severity-10 RAISERROR keeps number 50000.
    QCOMPARE(infos, QStringList({"0:0:info", "50000:10:tylko informacja"}));
}

void TestWfmagEngine::syntaxErrorRunsNothing()
{
    // The parse error in the last statement fails the whole batch before anything runs: no result
    // set, and the insert is not done.
    Outcome o = exec(QStringLiteral("insert into KRAJE values ('CZ', 'Czechy')\nselect 1\nselect * from KRAJE where ("));
    QCOMPARE(o.errors, QVector<int>{102});
    QVERIFY(o.sets.isEmpty());
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE where SYM_KRAJU = 'CZ'")).rows(), QStringList{"0"});
    // GO is the client's batch separator; the server does not know it.
    Outcome go = exec(QStringLiteral("insert into KRAJE values ('CZ', 'Czechy')\nGO\nselect 2"));
    QCOMPARE(go.errorText(), QStringLiteral("Incorrect syntax near 'GO'."));
    for (const Item &i : go.items)
        if (i.kind == Item::Message)
            QCOMPARE(i.line, 2);
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE where SYM_KRAJU = 'CZ'")).rows(), QStringList{"0"});
}

void TestWfmagEngine::invalidObjectStopsBatch()
{
    // A missing table fails only when its statement runs. The insert before it stays, and the
    // batch stops there, so the insert after it never runs.
    Outcome o = exec(QStringLiteral(
        "insert into KRAJE values ('SK', 'Słowacja')\nselect * from dbo.brak\ninsert into KRAJE values ('HU', 'Węgry')"));
    QCOMPARE(o.errors, QVector<int>{208});
    QCOMPARE(exec(QStringLiteral("select SYM_KRAJU from KRAJE where SYM_KRAJU in ('SK', 'HU')")).rows(), QStringList{"SK"});
    // Removes the kept row so later slots see the two original countries.
    ok(QStringLiteral("delete from KRAJE where SYM_KRAJU = 'SK'"));
}

void TestWfmagEngine::invalidColumnStopsCompile()
{
    // The tables exist when the batch arrives: the bad name fails the whole batch.
    Outcome o =
        exec(QStringLiteral("insert into KRAJE values ('SK', 'Słowacja')\nif 1 = 1\nbegin\n select k.NAZWAA from KRAJE k\nend"));
    QCOMPARE(o.errors, QVector<int>{207});
    QCOMPARE(o.errorText(), QStringLiteral("Invalid column name 'NAZWAA'."));
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE where SYM_KRAJU = 'SK'")).rows(), QStringList{"0"});
    QCOMPARE(exec(QStringLiteral("update KRAJE set NAZWA = 'x' where nie_ma = 1")).error(), 207);
    // x is not an alias in the FROM clause (4104), and an unqualified ID_FIRMY exists in both
    // joined tables (209).
    QCOMPARE(exec(QStringLiteral("select x.NAZWA from KRAJE k")).error(), 4104);
    QCOMPARE(exec(QStringLiteral("select ID_FIRMY from firma f join magazyn m on m.ID_FIRMY = f.ID_FIRMY")).error(), 209);
    // A table made by the batch itself is checked when its statement runs.
    Outcome deferred = exec(QStringLiteral("create table dbo.odroczona (a int)\nselect b from odroczona\nselect 'dalej'"));
    QCOMPARE(deferred.errors, QVector<int>{207});
    QVERIFY(deferred.sets.isEmpty());
    QCOMPARE(exec(QStringLiteral("select count(*) from sysobjects where name = 'odroczona'")).rows(), QStringList{"1"});
    ok(QStringLiteral("drop table odroczona"));
}

void TestWfmagEngine::constraintViolationBatchGoesOn_data()
{
    // Each row is a statement that fails with the given number and ends only itself, not the
    // batch.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("number");
    QTest::newRow("primary key") << "insert into KRAJE values ('PL', 'Drugi')" << 2627;
    QTest::newRow("not null") << "insert into KRAJE values ('XX', null)" << 515;
    QTest::newRow("too long") << "insert into KRAJE values ('XXXX', 'x')" << 8152;
    QTest::newRow("update to duplicate") << "update KRAJE set SYM_KRAJU = 'PL' where SYM_KRAJU = 'DE'" << 2627;
    QTest::newRow("update too long") << "update KRAJE set NAZWA = replicate('x', 51) where SYM_KRAJU = 'DE'" << 8152;
    QTest::newRow("divide by zero") << "insert into KRAJE values ('DV', cast(1/0 as varchar(5)))" << 8134;
}

void TestWfmagEngine::constraintViolationBatchGoesOn()
{
    QFETCH(QString, failing);
    QFETCH(int, number);
    // The transaction stays open through the failure, so BB is inserted, @@TRANCOUNT is 1, and the
    // final rollback removes AA and BB.
    Outcome o = exec(QStringLiteral("begin tran\ninsert into KRAJE values ('AA', 'Przed')\n") + failing
                     + QStringLiteral("\ninsert into KRAJE values ('BB', 'Po')\nselect @@TRANCOUNT\nrollback"));
    QCOMPARE(o.errors, QVector<int>{number});
    QCOMPARE(o.rows(), QStringList{"1"});
    // SQL Server follows these errors with "The statement has been terminated." (3621).
    bool terminated = false;
    for (const Item &i : o.items)
        terminated = terminated || (i.kind == Item::Message && i.number == 3621 && i.severity == 0);
    // Every failing statement here but the divide-by-zero one is expected to be followed by
    // message 3621 at severity 0.
    QCOMPARE(terminated, number != 8134);
    // The failing updates leave the existing rows as they were, and the rollback removed AA and
    // BB.
    QCOMPARE(exec(QStringLiteral("select SYM_KRAJU, NAZWA from KRAJE order by SYM_KRAJU")).rows(),
             QStringList({"DE|Niemcy", "PL|Polska"}));

    // Without a transaction the rows before and after stay.
    Outcome plain = exec(QStringLiteral("insert into KRAJE values ('AA', 'Przed')\n") + failing
                         + QStringLiteral("\ninsert into KRAJE values ('BB', 'Po')"));
    QCOMPARE(plain.errors, QVector<int>{number});
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE where SYM_KRAJU in ('AA', 'BB')")).rows(), QStringList{"2"});
    ok(QStringLiteral("delete from KRAJE where SYM_KRAJU in ('AA', 'BB')"));
}

void TestWfmagEngine::conversionErrorRollsBack()
{
    // A conversion error aborts the batch and rolls the transaction back.
    Outcome o = exec(QStringLiteral(
        "begin tran\ninsert into KRAJE values ('AA', 'x')\nselect cast('x' as int)\ninsert into KRAJE values ('BB', 'y')"));
    QCOMPARE(o.errors, QVector<int>{245});
    QCOMPARE(m_s->transactionCount(), 0);
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE where SYM_KRAJU in ('AA', 'BB')")).rows(), QStringList{"0"});
    // With XACT_ABORT any error does the same.
    Outcome x = exec(QStringLiteral(
        "set xact_abort on\nbegin tran\ninsert into KRAJE values ('AA', 'x')\ninsert into KRAJE values ('PL', 'x')\ninsert into KRAJE values ('BB', 'y')"));
    QCOMPARE(x.errors, QVector<int>{2627});
    QCOMPARE(m_s->transactionCount(), 0);
    // Turned off again because the option belongs to the session and the session is shared with
    // later slots.
    ok(QStringLiteral("set xact_abort off"));
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE where SYM_KRAJU in ('AA', 'BB')")).rows(), QStringList{"0"});
}

void TestWfmagEngine::transactionAcrossBatches()
{
    // The transaction begun in this batch stays open for the following batches of the same
    // session, which is reported as a BeginTransaction EnvChange item.
    Outcome b = exec(QStringLiteral("BEGIN TRAN"));
    QCOMPARE(m_s->transactionCount(), 1);
    bool began = false;
    for (const Item &i : b.items)
        began = began || (i.kind == Item::EnvChange && i.envKind == Item::BeginTransaction);
    QVERIFY(began);
    ok(QStringLiteral("create table dbo.tymczasowa (a int not null)"));
    ok(QStringLiteral("insert into tymczasowa values (1)\nupdate KRAJE set NAZWA = 'Polska!' where SYM_KRAJU = 'PL'"));
    ok(QStringLiteral("begin tran\ndelete from KRAJE where SYM_KRAJU = 'DE'"));
    // A nested begin raises the count to 2.
    QCOMPARE(exec(QStringLiteral("select @@TRANCOUNT")).rows(), QStringList{"2"});
    // A commit with count 2 only lowers it to 1. The delete stays pending, yet this session sees
    // one country.
    ok(QStringLiteral("commit tran"));
    QCOMPARE(m_s->transactionCount(), 1);
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE")).rows(), QStringList{"1"});
    // Rolling back the outer transaction undoes everything since the first BEGIN, including the
    // committed inner delete and the CREATE TABLE, so tymczasowa no longer exists (208).
    ok(QStringLiteral("rollback tran"));
    QCOMPARE(m_s->transactionCount(), 0);
    QCOMPARE(exec(QStringLiteral("select * from KRAJE order by 1")).rows(), QStringList({"DE|Niemcy", "PL|Polska"}));
    QCOMPARE(exec(QStringLiteral("select * from tymczasowa")).error(), 208);
}

void TestWfmagEngine::blockedByOtherSession()
{
    // A second session on the same database, used to see what the first session's open write
    // blocks.
    auto other = m_engine->connect(QStringLiteral("WFMAG_TEST"), QStringLiteral("waproking"));
    ok(QStringLiteral("begin tran insert into KRAJE values ('CZ', 'Czechy')"));
    QVector<Item> blocked = other->execute(QStringLiteral("select count(*) from KRAJE"));
    // With the uncommitted insert held by m_s, a plain read from the other session comes back as a
    // single Blocked item. So do the procedure call and BEGIN TRAN.
    QCOMPARE(blocked.size(), 1);
    QCOMPARE(blocked[0].kind, Item::Blocked);
    QCOMPARE(other->callProcedure(QStringLiteral("dbo.JL_PobierzFormatNumeracji_Server"), {}).first().kind, Item::Blocked);
    QCOMPARE(other->execute(QStringLiteral("BEGIN TRAN")).first().kind, Item::Blocked);
    QCOMPARE(other->transactionCount(), 0);
    // NOLOCK reads the uncommitted row; batches that touch no table run.
    QCOMPARE(run(*other, QStringLiteral("select count(*) from KRAJE (nolock) where SYM_KRAJU = 'CZ'")).rows(), QStringList{"1"});
    QCOMPARE(run(*other, QStringLiteral("select k.NAZWA from dbo.KRAJE k with (nolock) where k.SYM_KRAJU = 'CZ'")).rows(),
             QStringList{"Czechy"});
    QCOMPARE(run(*other, QStringLiteral("declare @a int set @a = 2 select @a * 2")).rows(), QStringList{"4"});
    ok(QStringLiteral("commit"));
    // After the commit the other session reads all three countries, then deletes CZ so later slots
    // see two.
    QCOMPARE(run(*other, QStringLiteral("select count(*) from KRAJE")).rows(), QStringList{"3"});
    QCOMPARE(run(*other, QStringLiteral("delete from KRAJE where SYM_KRAJU = 'CZ'")).error(), 0);
}

void TestWfmagEngine::closedSessionRollsBack()
{
    {
        // This session lives only inside the braces. Its open transaction ends when it is
        // destroyed.
        auto other = m_engine->connect(QStringLiteral("WFMAG_TEST"), QStringLiteral("waproking"));
        QCOMPARE(run(*other, QStringLiteral("begin tran\ninsert into KRAJE values ('CZ', 'Czechy')")).error(), 0);
        QCOMPARE(other->transactionCount(), 1);
    }
    // The destroyed session's uncommitted CZ was rolled back, so two countries remain.
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE")).rows(), QStringList{"2"});
}

void TestWfmagEngine::updateAndDeleteWithFrom()
{
    // A separate table so the stock updates leave ARTYKUL as it is for later slots.
    ok(QStringLiteral("create table dbo.stany (ID_ARTYKULU int not null primary key, ILOSC decimal(16,4) not null)"));
    ok(QStringLiteral("insert into stany select ID_ARTYKULU, 0 from ARTYKUL"));
    // The target named by its alias, joined to other tables.
    Outcome u = exec(
        QStringLiteral(
            "update s set s.ILOSC = a.STAN - a.ZAREZERWOWANO from dbo.stany s join ARTYKUL a on a.ID_ARTYKULU = s.ID_ARTYKULU"
            " join magazyn m on m.ID_MAGAZYNU = a.ID_MAGAZYNU where m.NAZWA = :nazwa"),
        {{"nazwa", QStringLiteral("Główny")}});
    QCOMPARE(u.error(), 0);
    QCOMPARE(exec(QStringLiteral("select ID_ARTYKULU, ILOSC from stany order by 1")).rows(),
             QStringList({"1|95.0000", "2|50.0000", "3|0.0000", "4|0.0000"}));
    // Comma list and a table named without alias.
    ok(QStringLiteral(
        "update stany set ILOSC = ILOSC + 1 from stany, magazyn m where m.ID_MAGAZYNU = 2 and stany.ID_ARTYKULU = 3"));
    QCOMPARE(exec(QStringLiteral("select ILOSC from stany where ID_ARTYKULU = 3")).rows(), QStringList{"1.0000"});
    // Deletes through the alias. Only article 4 is a 'Usługa', so three rows are left.
    Outcome del =
        exec(QStringLiteral("delete s from stany s join ARTYKUL a on a.ID_ARTYKULU = s.ID_ARTYKULU where a.RODZAJ = 'Usługa'"));
    QCOMPARE(del.error(), 0);
    QCOMPARE(exec(QStringLiteral("select count(*) from stany")).rows(), QStringList{"3"});
    // Both updates of s through a left join are expected to fail with error 102, whichever side s
    // is on.
    QCOMPARE(
        exec(QStringLiteral("update s set ILOSC = 0 from ARTYKUL a left join stany s on s.ID_ARTYKULU = a.ID_ARTYKULU")).error(),
        102);
    QCOMPARE(
        exec(QStringLiteral("update s set ILOSC = 0 from stany s left join ARTYKUL a on s.ID_ARTYKULU = a.ID_ARTYKULU")).error(),
        102);
    ok(QStringLiteral("drop table stany"));
}

void TestWfmagEngine::temporaryTables()
{
    auto other = m_engine->connect(QStringLiteral("WFMAG_TEST"), QStringLiteral("waproking"));
    // #lista belongs to this session. It is joined with the two countries to give 2 x 2 = 4 rows.
    ok(QStringLiteral(
        "create table #lista (id int not null primary key, n varchar(10) null)\ninsert into #lista values (1, 'a'), (2, 'b')"));
    QCOMPARE(exec(QStringLiteral("select count(*) from #lista l join KRAJE k on 1 = 1")).rows(), QStringList{"4"});
    // Another session has a #lista of its own.
    QCOMPARE(run(*other, QStringLiteral("select * from #lista")).error(), 208);
    QCOMPARE(
        run(*other, QStringLiteral("create table #lista (x int)\ninsert into #lista values (9)\nselect * from #lista")).rows(),
        QStringList{"9"});
    // Temporary tables are not listed in the database's sysobjects.
    QCOMPARE(exec(QStringLiteral("select count(*) from sysobjects where name like '#%'")).rows(), QStringList{"0"});
    // Closing the other session drops only its own #lista.
    other.reset();
    QCOMPARE(exec(QStringLiteral("select n from #lista where id = 2")).rows(), QStringList{"b"});
    ok(QStringLiteral("drop table #lista"));
    // After the drop the name is unknown again.
    QCOMPARE(exec(QStringLiteral("select * from #lista")).error(), 208);
}

void TestWfmagEngine::sessionOptions()
{
    // What drivers send when they connect is accepted.
    Outcome o = exec(QStringLiteral("SET TEXTSIZE 2147483647 SET LOCK_TIMEOUT -1 SET ROWCOUNT 0 SET DATEFORMAT ymd\n"
                                    "SET DEADLOCK_PRIORITY LOW SET ANSI_WARNINGS ON SET CONCAT_NULL_YIELDS_NULL ON\n"
                                    "SET TRANSACTION ISOLATION LEVEL READ COMMITTED select 1"));
    QCOMPARE(o.errors, QVector<int>());
    QCOMPARE(o.rows(), QStringList{"1"});
    QCOMPARE(exec(QStringLiteral("SET NO_SUCH_OPTION ON")).error(), 195);
    // Implicit transactions: the first data statement opens one, which stays open.
    ok(QStringLiteral("SET IMPLICIT_TRANSACTIONS ON"));
    QCOMPARE(m_s->transactionCount(), 0);
    ok(QStringLiteral("insert into KRAJE values ('CZ', 'Czechy')"));
    QCOMPARE(m_s->transactionCount(), 1);
    ok(QStringLiteral("rollback"));
    ok(QStringLiteral("SET IMPLICIT_TRANSACTIONS OFF"));
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE")).rows(), QStringList{"2"});
    QCOMPARE(m_s->transactionCount(), 0);
}

void TestWfmagEngine::nocountAndRowCounts()
{
    // Collects the row count of each Done item in order, with "-" where the item carries no count.
    auto counts = [](const Outcome &o) {
        QStringList c;
        for (const Item &i : o.items)
            if (i.kind == Item::Done)
                c << (i.hasCount ? QString::number(i.count) : QStringLiteral("-"));
        return c;
    };
    // The update gives 2 and the assigning select gives 1. DECLARE and SET give no Done item.
    // @@ROWCOUNT after the assigning select is 1, which the last select returns.
    Outcome o = exec(QStringLiteral(
        "declare @n int\nupdate KRAJE set NAZWA = NAZWA\nselect @n = count(*) from KRAJE\nset @n = @@ROWCOUNT\nselect @n"));
    QCOMPARE(counts(o), QStringList({"2", "1", "1"}));
    QCOMPARE(o.rows(), QStringList{"1"});
    Outcome n =
        exec(QStringLiteral("SET NOCOUNT ON\nupdate KRAJE set NAZWA = NAZWA\nselect SYM_KRAJU from KRAJE\nSET NOCOUNT OFF"));
    // With NOCOUNT on, the test expects the update's Done to carry no count while the select's
    // Done still carries its two rows.
    QCOMPARE(counts(n), QStringList({"-", "2"}));
    // Zero affected rows still gives a count, 0, and not a missing one.
    QCOMPARE(counts(exec(QStringLiteral("delete from KRAJE where 1 = 0"))), QStringList{"0"});
}

void TestWfmagEngine::identityColumns()
{
    // Seed 10 and step 5 give 10 and 15 to the first two rows.
    ok(QStringLiteral("create table dbo.licznik (id int identity(10, 5) not null primary key, t varchar(10) null)"));
    Outcome o = exec(
        QStringLiteral("insert into licznik (t) values ('a'), ('b')\nselect @@IDENTITY, SCOPE_IDENTITY(), max(id) from licznik"));
    // After the two-row insert, @@IDENTITY and SCOPE_IDENTITY() both hold the last value, 15.
    QCOMPARE(o.rows(), QStringList{"15|15|15"});
    // An explicit value in an identity column is refused (544) unless IDENTITY_INSERT is on.
    QCOMPARE(exec(QStringLiteral("insert into licznik (id, t) values (1, 'x')")).error(), 544);
    ok(QStringLiteral(
        "set identity_insert licznik on\ninsert into licznik (id, t) values (100, 'x')\nset identity_insert licznik off"));
    // After the explicit 100, the next generated value continues from the highest value plus the
    // step, 105.
    QCOMPARE(exec(QStringLiteral("insert into licznik (t) select t from licznik where id = 10\nselect SCOPE_IDENTITY()")).rows(),
             QStringList{"105"});
    // A rolled-back insert leaves the rows as they were.
    ok(QStringLiteral("begin tran insert into licznik (t) values ('r') rollback"));
    QCOMPARE(exec(QStringLiteral("select count(*) from licznik")).rows(), QStringList{"4"});
}

void TestWfmagEngine::execWithOutput()
{
    // Positional arguments with OUTPUT and the OUT shorthand. Type 7 gives the format, @okres and
    // @p1 come back as 1 and @p2 as 0, and the return status goes into @r.
    Outcome o =
        exec(QStringLiteral("declare @f varchar(50), @o tinyint, @a tinyint, @b tinyint, @r int\n"
                            "exec @r = dbo.JL_PobierzFormatNumeracji_Server 1, 2, 7, 1, @f OUTPUT, @o OUT, @a output, @b output\n"
                            "select @f, @o, @a, @b, @r"));
    QVERIFY2(o.errors.isEmpty(), qPrintable(o.errorText()));
    QCOMPARE(o.rows(), QStringList{"ZO %N/%M/%R/T7|1|1|0|0"});
    bool status = false;
    for (const Item &i : o.items)
        status = status || i.kind == Item::ReturnStatus;
    QVERIFY(status);
    // Named arguments in any order; without OUTPUT the variable keeps its value.
    Outcome named = exec(
        QStringLiteral("declare @f varchar(50) = 'bez zmian', @o tinyint\n"
                       "execute dbo.JL_PobierzFormatNumeracji_Server @id_typu = 9, @id_firmy = 2, @rodzaj = 2, @id_magazynu = 3,"
                       " @format = @f, @okres = @o OUTPUT, @p1 = null, @p2 = null\nselect @f, @o"));
    QCOMPARE(named.rows(), QStringList{"bez zmian|1"});
    // A name the procedure does not declare is error 8145.
    QCOMPARE(exec(QStringLiteral("exec dbo.JL_PobierzFormatNumeracji_Server @nie_ma = 1")).error(), 8145);
}

void TestWfmagEngine::executesqlInBatch()
{
    // The first call assigns @ile through an OUTPUT parameter and returns no result set. The
    // second call's single row is therefore set 0, and the final select of @ile is set 1.
    Outcome o = exec(QStringLiteral(
        "declare @ile int\n"
        "exec sp_executesql N'select @ile = count(*) from KRAJE where NAZWA like @wzor', N'@wzor varchar(10), @ile int OUTPUT',"
        " @wzor = 'P%', @ile = @ile OUTPUT\n"
        "exec sp_executesql N'select NAZWA from KRAJE where SYM_KRAJU = @P1', N'@P1 varchar(3)', 'DE'\nselect @ile"));
    QVERIFY2(o.errors.isEmpty(), qPrintable(o.errorText()));
    QCOMPARE(o.rows(0), QStringList{"Niemcy"});
    // One country name starts with 'P', so @ile is 1.
    QCOMPARE(o.rows(1), QStringList{"1"});
}

void TestWfmagEngine::rpcCall()
{
    // Parameters without names are taken by position: the four inputs, then four NULL outputs
    // typed like the declarations.
    QVector<Param> params;
    for (qint64 v : {1, 2, 8, 1}) {
        Param p;
        p.value = intV(v);
        params << p;
    }
    for (int k = 0; k < 4; ++k) {
        Param p;
        p.value = nullV(k == 0 ? SqlType::VarChar : SqlType::TinyInt);
        p.output = true;
        params << p;
    }
    QVector<Item> items = m_s->callProcedure(QStringLiteral("dbo.JL_PobierzFormatNumeracji_Server"), params);
    QStringList outs;
    int status = -1;
    for (const Item &i : items) {
        // Each OUTPUT parameter comes back as a ReturnValue item carrying the declared name. Type
        // 8 gives the "...T8" format.
        if (i.kind == Item::ReturnValue)
            outs << i.output.name + QLatin1Char('=') + show(i.output.value);
        if (i.kind == Item::ReturnStatus)
            status = i.returnStatus;
    }
    QCOMPARE(outs, QStringList({"@format=ZO %N/%M/%R/T8", "@okres=1", "@p1=1", "@p2=0"}));
    QCOMPARE(status, 0);
    // An RPC call to an unknown procedure gets the same 2812 error as EXEC does.
    Outcome missing = collect(m_s->callProcedure(QStringLiteral("dbo.nie_ma"), {}));
    QCOMPARE(missing.error(), 2812);
}

void TestWfmagEngine::upgradeStyleDdl()
{
    // A separate engine and database keep these DDL runs away from the shared fixture.
    auto e = Engine::open(QString());
    QVERIFY(e->createDatabase(QStringLiteral("NOWA")));
    auto s = e->connect(QStringLiteral("NOWA"), QStringLiteral("sa"));
    // sp_addtype works both with EXEC and as the bare first statement of a batch. T_KOD carries
    // varchar(20), so 21 characters fail with 8152.
    QCOMPARE(run(*s, QStringLiteral("EXEC sp_addtype N'T_ID_TYP', N'int', N'NOT NULL'")).error(), 0);
    QCOMPARE(run(*s, QStringLiteral("sp_addtype T_KOD, 'varchar(20)', 'NULL'")).error(), 0);
    QCOMPARE(
        run(*s,
            QStringLiteral(
                "create table dbo.kody (k T_KOD, constraint PK_kody primary key clustered (k) with fillfactor = 90 on [PRIMARY])"))
            .error(),
        0);
    QCOMPARE(run(*s, QStringLiteral("insert into kody values (replicate('x', 21))")).error(), 8152);
    // DDL passed through sp_executesql, with a named @statement, creates a view that sys.objects
    // then lists as type 'V'.
    QCOMPARE(
        run(*s, QStringLiteral("exec dbo.sp_executesql @statement = N'create view dbo.vkody as select k from dbo.kody'")).error(),
        0);
    QCOMPARE(
        run(*s,
            QStringLiteral(
                "IF NOT EXISTS (SELECT * FROM sys.objects WHERE object_id = OBJECT_ID(N'[dbo].[vkody]') AND type in (N'V'))\nselect 'brak'\nelse select 'jest'"))
            .rows(),
        QStringList{"jest"});
    // The CREATE TYPE batch is skipped because sp_addtype already defined T_ID_TYP in this
    // database.
    for (const char *sql : kSchema) {
        if (QByteArray(sql).startsWith("CREATE TYPE"))
            continue;
        QCOMPARE(run(*s, QString::fromUtf8(sql)).error(), 0);
    }
    // The scripts run twice: the second time the first table already exists.
    for (int pass = 0; pass < 2; ++pass) {
        int failed = 0;
        for (const char *sql : kUpgrade) {
            Outcome o = run(*s, QString::fromUtf8(sql));
            if (!o.errors.isEmpty()) {
                failed = o.error();
                break;
            }
        }
        QCOMPARE(failed, pass == 0 ? 0 : 2714);
        if (pass == 1) {
            QCOMPARE(s->transactionCount(), 1);
            QCOMPARE(run(*s, QStringLiteral("rollback")).error(), 0);
        }
    }
    // type is printed with a trailing blank, 'U ' and 'V ', as a two-character value.
    QCOMPARE(run(*s, QStringLiteral(
                         "select name, type from sysobjects where name like 'OLNK5%' or name = 'SOTE_vDostep' order by name"))
                 .rows(),
             QStringList({"OLNK5_tDodatkoweUstawienia|U ", "OLNK5_tFirmaUstawienia|U ", "OLNK5_tHistoriaWersji|U ",
                          "OLNK5_vDrzewoKategorii|V ", "SOTE_vDostep|V "}));
    // OBJECT_ID of an existing view is above 0, and that of a missing one is NULL.
    QCOMPARE(run(*s, QStringLiteral(
                         "select case when OBJECT_ID(N'[dbo].[SOTE_vDostep]') > 0 then 1 else 0 end, OBJECT_ID('dbo.brak')"))
                 .rows(),
             QStringList{"1|NULL"});
    // The user type brings its NOT NULL along.
    QCOMPARE(run(*s, QStringLiteral("insert into OLNK5_tFirmaUstawienia (SHOPID) values ('A')")).error(), 515);
    // The encrypted view still runs; recreating it needs the drop first.
    QCOMPARE(run(*s, QStringLiteral("select count(*) from OLNK5_vDrzewoKategorii")).rows(), QStringList{"0"});
    // SOTE_vDostep exists, so CREATE VIEW without the preceding drop fails with 2714.
    Outcome again = run(*s, QStringLiteral("create view [dbo].[SOTE_vDostep] as select 1 as a"));
    QCOMPARE(again.error(), 2714);
}

void TestWfmagEngine::garbageNeverCrashes()
{
    // Cut and scrambled statements from outside: each gets an answer, never a crash.
    QStringList sources;
    for (const char *sql : kUpgrade)
        sources << QString::fromUtf8(sql);
    sources << QStringLiteral(
        "select a.*, x = (select top 1 b.NAZWA from firma b where b.ID_FIRMY = a.ID_FIRMY) from kontrahent a left join KRAJE k on k.SYM_KRAJU = a.SYM_KRAJU where a.NAZWA like 'Z%' order by 2")
            << QStringLiteral(
                   "declare @a int, @b varchar(10) set @a = 1 if @a = 1 begin select @b = NAZWA from KRAJE end else select 1 union all select 2");
    // A fixed seed gives the same 400 mutated batches on every run.
    QRandomGenerator rnd(20261212);
    const QString noise = QStringLiteral("()'[]@,.;=*-/N\n ");
    int answered = 0;
    for (int round = 0; round < 400; ++round) {
        QString sql = sources[rnd.bounded(int(sources.size()))];
        // One to three edits per round: truncate at a random point, insert one noise character, or
        // remove 1 to 5 characters.
        const int cuts = 1 + rnd.bounded(3);
        for (int k = 0; k < cuts && !sql.isEmpty(); ++k) {
            const int at = rnd.bounded(int(sql.size()));
            switch (rnd.bounded(3)) {
            case 0: sql.truncate(at); break;
            case 1: sql.insert(at, noise[rnd.bounded(int(noise.size()))]); break;
            default: sql.remove(at, 1 + rnd.bounded(5)); break;
            }
        }
        // A new session per round. rollbackAll() clears any transaction a cut batch left open, so
        // it cannot block the next round or the shared session.
        auto s = m_engine->connect(QStringLiteral("WFMAG_TEST"), QStringLiteral("waproking"));
        QVector<Item> items = s->execute(sql);
        answered += items.isEmpty() ? 0 : 1;
        s->rollbackAll();
    }
    // A round counts as answered when execute returns at least one item. More than 300 of the 400
    // rounds must be answered.
    QVERIFY(answered > 300);
    // 5000 nested parentheses must stop with error 191, an unclosed string literal with 105, and
    // an unclosed comment with 113.
    QCOMPARE(exec(QStringLiteral("select ") + QString(5000, QLatin1Char('(')) + QStringLiteral("1")).error(), 191);
    QCOMPARE(exec(QStringLiteral("select 'unclosed")).error(), 105);
    QCOMPARE(exec(QStringLiteral("/* no end")).error(), 113);
    // The fixture is still whole.
    QCOMPARE(exec(QStringLiteral("select count(*) from KRAJE")).rows(), QStringList{"2"});
}

void TestWfmagEngine::nestingLimits()
{
    // A view over a view whose table is gone cannot close a circle: it fails when created.
    ok(QStringLiteral("create table dbo.krag (a int)"));
    ok(QStringLiteral("create view dbo.krag1 as select a from dbo.krag"));
    ok(QStringLiteral("drop table dbo.krag"));
    // krag1's table has been dropped, so creating krag on top of krag1 fails with 208 and no cycle
    // can form.
    QCOMPARE(exec(QStringLiteral("create view dbo.krag as select a from dbo.krag1")).error(), 208);
    ok(QStringLiteral("drop view krag1"));

    // A procedure that calls itself stops at the nesting limit.

    ProcedureDef self;
    self.name = QStringLiteral("dbo.Rekurencja");
    // Each level executes itself again on the same session and passes all inner items out, so the
    // nesting error reaches the outermost batch.
    self.body = [](ProcedureCall &c) {
        c.out << c.session.execute(QStringLiteral("exec dbo.Rekurencja"));
        return 0;
    };
    m_engine->registerProcedure(QStringLiteral("WFMAG_TEST"), self);
    Outcome o = exec(QStringLiteral("exec dbo.Rekurencja"));
    // The nesting limit is reported as 217 somewhere among the errors.
    QVERIFY(o.errors.contains(217));
}

void TestWfmagEngine::persistence()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QString error;
        auto e = Engine::open(dir.path(), &error);
        QVERIFY2(e, qPrintable(error));
        QVERIFY(e->createDatabase(QStringLiteral("TRWALA")));
        auto s = e->connect(QStringLiteral("TRWALA"), QStringLiteral("sa"));
        QCOMPARE(run(*s, QStringLiteral("CREATE TYPE T_ID_TYP FROM int NOT NULL")).error(), 0);
        QCOMPARE(
            run(*s,
                QStringLiteral(
                    "create table t (id T_ID_TYP identity(1,1) primary key, d datetime not null default getdate(), v decimal(12,4) null, n nvarchar(20) null)"))
                .error(),
            0);
        QCOMPARE(run(*s, QStringLiteral("insert into t (v, n) values (12.5, N'zażółć'), (null, null)")).error(), 0);
        QCOMPARE(run(*s, QStringLiteral("create view v as select n, v from t where v is not null")).error(), 0);
        QCOMPARE(run(*s, QStringLiteral("create table #tymczasowa (a int)")).error(), 0);
        // Uncommitted work is not kept.
        QCOMPARE(run(*s, QStringLiteral("begin tran insert into t (v) values (1)")).error(), 0);
    }
    QString error;
    auto e = Engine::open(dir.path(), &error);
    QVERIFY2(e, qPrintable(error));
    // The database name is found regardless of case.
    QVERIFY(e->hasDatabase(QStringLiteral("trwala")));
    auto s = e->connect(QStringLiteral("TRWALA"), QStringLiteral("sa"));
    // The view definition survives, and only the row with v not null shows, as 12.5000.
    QCOMPARE(run(*s, QStringLiteral("select n, v from v")).rows(), QStringList{"zażółć|12.5000"});
    // The new row gets identity 3 and the table holds three rows. The uncommitted insert before
    // the close left no row.
    QCOMPARE(run(*s, QStringLiteral("insert into t (v) values (3) select SCOPE_IDENTITY(), count(*) from t")).rows(),
             QStringList{"3|3"});
    // The identity property of id is kept across the reopen, so an explicit id is refused with
    // 544.
    QCOMPARE(run(*s, QStringLiteral("insert into t (id) values (1)")).error(), 544);
    QCOMPARE(run(*s, QStringLiteral("select * from #tymczasowa")).error(), 208);

    // A session that outlives its engine only reports that the server is gone.
    e.reset();
    // The session outlives its engine, and every batch gets error 6005.
    QCOMPARE(run(*s, QStringLiteral("select 1")).error(), 6005);
    // A damaged store is refused with a reason, not read wrongly.
    QFile f(dir.filePath(QStringLiteral("wfmag-sandbox.db")));
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Cutting the store file to half its size must make open() fail and return a non-empty reason.
    f.resize(f.size() / 2);
    f.close();
    QString why;
    QVERIFY(!Engine::open(dir.path(), &why));
    QVERIFY(!why.isEmpty());
}

// Runs the tests without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestWfmagEngine)
#include "tst_wfmag_engine.moc"
