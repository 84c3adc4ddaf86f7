-- WF-MAG database objects of the sandbox: the part of WF-MAG's schema that the
-- integrator reads and writes. Batches are separated by lines "GO"; the loader
-- runs them in order on one session of the engine.
--
-- Conventions kept from WF-MAG:
--   * dates are integer day numbers (T_DATA), day 0 = 28 December 1800;
--   * quantities decimal(16,6) (T_ILOSC), prices decimal(14,4) (T_CENA),
--     document values decimal(14,2) (T_WARTOSC);
--   * ids are T_ID_TYP (int); rows that WF-MAG numbers itself (articles, orders,
--     order positions, documents, photos, category nodes) use IDENTITY, the
--     others (firms, warehouses, operators, contractors, dictionaries) carry
--     ids assigned by the application.

CREATE TYPE [dbo].[T_ID_TYP] FROM [int] NULL
GO
CREATE TYPE [dbo].[T_DATA] FROM [int] NULL
GO
CREATE TYPE [dbo].[T_ILOSC] FROM [decimal](16, 6) NULL
GO
CREATE TYPE [dbo].[T_CENA] FROM [decimal](14, 4) NULL
GO
CREATE TYPE [dbo].[T_WARTOSC] FROM [decimal](14, 2) NULL
GO

-- Firms (companies). MAG = 1: the firm keeps warehouse records (orders,
-- stock) in WF-MAG; firms with MAG = 0 are kept for bookkeeping only.
-- Firm 0 is WF-MAG's template firm.
CREATE TABLE [dbo].[FIRMA] (
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [NAZWA] [varchar](50) NOT NULL,
    [NAZWA_PELNA] [varchar](200) NOT NULL DEFAULT (''),
    [NIP] [varchar](20) NULL,
    [REGON] [varchar](20) NULL,
    [ULICA_LOKAL] [varchar](50) NULL,
    [KOD_POCZTOWY] [varchar](10) NULL,
    [MIEJSCOWOSC] [varchar](50) NULL,
    [MAG] [tinyint] NOT NULL DEFAULT (0),
    [FK] [tinyint] NOT NULL DEFAULT (0),
    CONSTRAINT [PK_FIRMA] PRIMARY KEY CLUSTERED ([ID_FIRMY])
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[MAGAZYN] (
    [ID_MAGAZYNU] [T_ID_TYP] NOT NULL,
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [SYMBOL] [varchar](3) NOT NULL,
    [NAZWA] [varchar](50) NOT NULL,
    [OPIS] [varchar](255) NULL,
    CONSTRAINT [PK_MAGAZYN] PRIMARY KEY CLUSTERED ([ID_MAGAZYNU])
) ON [PRIMARY]
GO

-- Operators. HASLO: 40 upper-case hexadecimal digits of SHA-1 over the
-- code page 1250 bytes of 'ewa ni loda' + id + password + 'grotnika'.
CREATE TABLE [dbo].[UZYTKOWNIK] (
    [ID_UZYTKOWNIKA] [T_ID_TYP] NOT NULL,
    [IDENTYFIKATOR] [varchar](20) NOT NULL,
    [NAZWISKO_IMIE] [varchar](50) NOT NULL DEFAULT (''),
    [HASLO] [varchar](40) NULL,
    [AKTYWNY] [tinyint] NOT NULL DEFAULT (1),
    CONSTRAINT [PK_UZYTKOWNIK] PRIMARY KEY CLUSTERED ([ID_UZYTKOWNIKA])
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[GRUPAUZYTKOWNIKOW] (
    [ID_GRUPY] [T_ID_TYP] NOT NULL,
    [NAZWA] [varchar](50) NOT NULL,
    [CZY_AKTYWNA] [tinyint] NOT NULL DEFAULT (1),
    CONSTRAINT [PK_GRUPAUZYTKOWNIKOW] PRIMARY KEY CLUSTERED ([ID_GRUPY])
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[UZYTKOWNIKGRUPY] (
    [ID_UZYTKOWNIKA] [T_ID_TYP] NOT NULL,
    [ID_GRUPY] [T_ID_TYP] NOT NULL,
    CONSTRAINT [PK_UZYTKOWNIKGRUPY] PRIMARY KEY CLUSTERED ([ID_UZYTKOWNIKA], [ID_GRUPY])
) ON [PRIMARY]
GO

-- Access rights of a user group in one firm (one row per right).
CREATE TABLE [dbo].[DOSTEP] (
    [ID_GRUPY] [T_ID_TYP] NOT NULL,
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [KOD_UPRAWNIENIA] [varchar](30) NOT NULL,
    [POZIOM] [tinyint] NOT NULL DEFAULT (2),
    CONSTRAINT [PK_DOSTEP] PRIMARY KEY CLUSTERED ([ID_GRUPY], [ID_FIRMY], [KOD_UPRAWNIENIA])
) ON [PRIMARY]
GO

-- VAT rates; KOD_VAT is what articles and positions refer to.
CREATE TABLE [dbo].[STAWKA_VAT] (
    [KOD_VAT] [varchar](3) NOT NULL,
    [STAWKA] [decimal](5, 2) NOT NULL,
    [NAZWA] [varchar](30) NOT NULL,
    [AKTYWNA] [tinyint] NOT NULL DEFAULT (1),
    CONSTRAINT [PK_STAWKA_VAT] PRIMARY KEY CLUSTERED ([KOD_VAT])
) ON [PRIMARY]
GO

-- Units; PRZELICZNIK = base units per one unit of this kind.
CREATE TABLE [dbo].[JEDNOSTKA] (
    [ID_JEDNOSTKI] [T_ID_TYP] NOT NULL,
    [SKROT] [varchar](10) NOT NULL,
    [NAZWA] [varchar](50) NOT NULL,
    [PRZELICZNIK] [decimal](16, 6) NOT NULL DEFAULT (1),
    [PODZIELNA] [tinyint] NOT NULL DEFAULT (0),
    CONSTRAINT [PK_JEDNOSTKA] PRIMARY KEY CLUSTERED ([ID_JEDNOSTKI])
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[KRAJE] (
    [SYM_KRAJU] [varchar](3) NOT NULL,
    [NAZWA] [varchar](50) NOT NULL,
    [CZY_UE] [tinyint] NOT NULL DEFAULT (0),
    CONSTRAINT [PK_KRAJE] PRIMARY KEY CLUSTERED ([SYM_KRAJU])
) ON [PRIMARY]
GO

-- Price types of a firm (retail, wholesale ...).
CREATE TABLE [dbo].[CENA] (
    [ID_CENY] [T_ID_TYP] NOT NULL,
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [NAZWA] [varchar](30) NOT NULL,
    [RODZAJ] [varchar](1) NOT NULL DEFAULT ('D'),
    CONSTRAINT [PK_CENA] PRIMARY KEY CLUSTERED ([ID_CENY])
) ON [PRIMARY]
GO

-- Article category tree of a warehouse: KOD_TREE holds 3 characters per level,
-- a node of level POZIOM hangs under the node whose code is its first
-- 3 * (POZIOM - 1) characters.
CREATE TABLE [dbo].[KATEGORIA_ARTYKULU_TREE] (
    [ID_KATEGORII_TREE] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [ID_MAGAZYNU] [T_ID_TYP] NOT NULL,
    [KOD_TREE] [varchar](30) NOT NULL,
    [POZIOM] [tinyint] NOT NULL,
    [NAZWA] [varchar](100) NOT NULL,
    CONSTRAINT [PK_KATEGORIA_ARTYKULU_TREE] PRIMARY KEY CLUSTERED ([ID_KATEGORII_TREE])
) ON [PRIMARY]
GO

-- Articles: one row per catalogue index and warehouse, with its stock there.
-- RODZAJ 'Towar' (goods) or 'Usługa' (service).
CREATE TABLE [dbo].[ARTYKUL] (
    [ID_ARTYKULU] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [ID_MAGAZYNU] [T_ID_TYP] NOT NULL,
    [ID_KATEGORII_TREE] [T_ID_TYP] NULL,
    [INDEKS_KATALOGOWY] [varchar](20) NOT NULL,
    [INDEKS_HANDLOWY] [varchar](20) NULL,
    [NAZWA] [varchar](50) NOT NULL,
    [NAZWA_ORYG] [varchar](100) NULL,
    [OPIS] [varchar](1000) NULL,
    [UWAGI] [varchar](1000) NULL,
    [PRODUCENT] [varchar](50) NULL,
    [KOD_KRESKOWY] [varchar](20) NULL,
    [RODZAJ] [varchar](20) NOT NULL DEFAULT ('Towar'),
    [ID_JEDNOSTKI] [T_ID_TYP] NOT NULL,
    [ID_JEDNOSTKI_SPRZ] [T_ID_TYP] NULL,
    [VAT_SPRZEDAZY] [varchar](3) NOT NULL,
    [VAT_ZAKUPU] [varchar](3) NOT NULL,
    [STAN] [T_ILOSC] NOT NULL DEFAULT (0),
    [ZAREZERWOWANO] [T_ILOSC] NOT NULL DEFAULT (0),
    [ZAMOWIONO] [T_ILOSC] NOT NULL DEFAULT (0),
    [STAN_MINIMALNY] [T_ILOSC] NOT NULL DEFAULT (0),
    [CENA_ZAKUPU] [T_CENA] NOT NULL DEFAULT (0),
    [WAGA] [decimal](10, 3) NULL,
    CONSTRAINT [PK_ARTYKUL] PRIMARY KEY CLUSTERED ([ID_ARTYKULU])
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[CENA_ARTYKULU] (
    [ID_ARTYKULU] [T_ID_TYP] NOT NULL,
    [ID_CENY] [T_ID_TYP] NOT NULL,
    [CENA_NETTO] [T_CENA] NOT NULL DEFAULT (0),
    [CENA_BRUTTO] [T_CENA] NOT NULL DEFAULT (0),
    [NARZUT] [decimal](8, 4) NOT NULL DEFAULT (0),
    CONSTRAINT [PK_CENA_ARTYKULU] PRIMARY KEY CLUSTERED ([ID_ARTYKULU], [ID_CENY])
) ON [PRIMARY]
GO

-- Article photos, by catalogue index; NAZWA is the file name.
CREATE TABLE [dbo].[ARTYKUL_BLOB] (
    [ID_BLOBA] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [INDEKS_KATALOGOWY] [varchar](20) NOT NULL,
    [NAZWA] [varchar](255) NOT NULL,
    [OPIS] [varchar](255) NULL,
    [DOMYSLNE] [tinyint] NOT NULL DEFAULT (0),
    [ZDJECIE] [varbinary](max) NULL,
    CONSTRAINT [PK_ARTYKUL_BLOB] PRIMARY KEY CLUSTERED ([ID_BLOBA])
) ON [PRIMARY]
GO

-- Contractors. NIPL: tax number without separators.
CREATE TABLE [dbo].[KONTRAHENT] (
    [ID_KONTRAHENTA] [T_ID_TYP] NOT NULL,
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [KOD_KONTRAHENTA] [varchar](20) NULL,
    [NAZWA] [varchar](50) NOT NULL,
    [NAZWA_PELNA] [varchar](200) NULL,
    [NIP] [varchar](30) NULL,
    [NIPL] [varchar](30) NULL,
    [ULICA_LOKAL] [varchar](50) NULL,
    [KOD_POCZTOWY] [varchar](20) NULL,
    [MIEJSCOWOSC] [varchar](50) NULL,
    [WOJEWODZTWO] [varchar](30) NULL,
    [SYM_KRAJU] [varchar](3) NULL,
    [ADRES_EMAIL] [varchar](100) NULL,
    [TELEFON] [varchar](30) NULL,
    [ODBIORCA] [tinyint] NOT NULL DEFAULT (1),
    [DOSTAWCA] [tinyint] NOT NULL DEFAULT (0),
    [ID_GRUPY] [T_ID_TYP] NULL,
    [ID_KLASYFIKACJI] [T_ID_TYP] NULL,
    [UWAGI] [varchar](1000) NULL,
    CONSTRAINT [PK_KONTRAHENT] PRIMARY KEY CLUSTERED ([ID_KONTRAHENTA])
) ON [PRIMARY]
GO

-- Warehouse document types of a firm ('ZO' customer order, 'WZ' goods issue ...).
CREATE TABLE [dbo].[TYP_DOKUMENTU_MAGAZYNOWEGO] (
    [ID_TYPU] [T_ID_TYP] NOT NULL,
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [SYGNATURA] [varchar](5) NOT NULL,
    [NAZWA] [varchar](50) NOT NULL,
    [RODZAJ] [varchar](20) NOT NULL,
    CONSTRAINT [PK_TYP_DOKUMENTU_MAGAZYNOWEGO] PRIMARY KEY CLUSTERED ([ID_TYPU])
) ON [PRIMARY]
GO

-- Numbering formats of document types. In FORMAT: %N number, %M month (two
-- digits), %R year (four digits), %r year (two digits), %S warehouse symbol.
-- OKRES_NUMERACJI: 0 continuous, 1 yearly, 2 monthly. PARAMETR1: minimal
-- number of digits (0 = as is). PARAMETR2: 1 = each warehouse counts on its own.
-- ID_MAGAZYNU null: the firm's format for every warehouse.
CREATE TABLE [dbo].[FORMAT_NUMERACJI] (
    [ID_FORMATU] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [ID_TYPU] [T_ID_TYP] NOT NULL,
    [ID_MAGAZYNU] [T_ID_TYP] NULL,
    [FORMAT] [varchar](50) NOT NULL,
    [OKRES_NUMERACJI] [tinyint] NOT NULL DEFAULT (2),
    [PARAMETR1] [tinyint] NOT NULL DEFAULT (0),
    [PARAMETR2] [tinyint] NOT NULL DEFAULT (0),
    CONSTRAINT [PK_FORMAT_NUMERACJI] PRIMARY KEY CLUSTERED ([ID_FORMATU])
) ON [PRIMARY]
GO

-- Last number given per document type, warehouse (0 = all) and period
-- ('' continuous, 'RRRR' yearly, 'RRRR-MM' monthly).
CREATE TABLE [dbo].[LICZNIK_NUMERACJI] (
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [ID_TYPU] [T_ID_TYP] NOT NULL,
    [ID_MAGAZYNU] [T_ID_TYP] NOT NULL,
    [OKRES] [varchar](7) NOT NULL,
    [OSTATNI_NUMER] [int] NOT NULL DEFAULT (0),
    CONSTRAINT [PK_LICZNIK_NUMERACJI] PRIMARY KEY CLUSTERED ([ID_FIRMY], [ID_TYPU], [ID_MAGAZYNU], [OKRES])
) ON [PRIMARY]
GO

-- Orders. TYP: 1 customer order, 2 order entered but not confirmed yet
-- (RM_DodajZamowienie), 3 order to a supplier. FLAGA_STANU: 0 not confirmed,
-- 1 confirmed. STAN_REALIZ: 'N' not realised, 'C' partly, 'Z' realised.
-- STATUS_ZAM: null normal, 'A' cancelled, 'Y' held. SEMAFOR: operator editing it.
CREATE TABLE [dbo].[ZAMOWIENIE] (
    [ID_ZAMOWIENIA] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [ID_MAGAZYNU] [T_ID_TYP] NOT NULL,
    [ID_KONTRAHENTA] [T_ID_TYP] NOT NULL,
    [ID_TYPU] [T_ID_TYP] NULL,
    [TYP] [tinyint] NOT NULL,
    [NUMER] [varchar](30) NULL,
    [NR_ZAMOWIENIA] [int] NULL,
    [AUTONUMER] [tinyint] NOT NULL DEFAULT (0),
    [FORMAT_NUMERACJI] [varchar](50) NULL,
    [OKRES_NUMERACJI] [tinyint] NULL,
    [DATA] [T_DATA] NOT NULL,
    [DATA_REALIZACJI] [T_DATA] NULL,
    [FLAGA_STANU] [tinyint] NOT NULL DEFAULT (0),
    [STAN_REALIZ] [char](1) NOT NULL DEFAULT ('N'),
    [STATUS_ZAM] [char](1) NULL,
    [SEMAFOR] [T_ID_TYP] NOT NULL DEFAULT (0),
    [TRYB_REJESTRACJI] [tinyint] NOT NULL DEFAULT (0),
    [BRUTTO_NETTO] [varchar](6) NOT NULL DEFAULT ('Netto'),
    [WARTOSC_NETTO] [T_WARTOSC] NOT NULL DEFAULT (0),
    [WARTOSC_BRUTTO] [T_WARTOSC] NOT NULL DEFAULT (0),
    [ZALICZKA] [T_WARTOSC] NOT NULL DEFAULT (0),
    [PRIORYTET] [smallint] NOT NULL DEFAULT (1),
    [TRYB_REZERWACJI] [smallint] NOT NULL DEFAULT (1),
    [NR_ZAMOWIENIA_KLIENTA] [varchar](40) NULL,
    [ID_PRACOWNIKA] [T_ID_TYP] NULL,
    [PRZELICZNIK_WAL] [decimal](14, 4) NOT NULL DEFAULT (1),
    [DATA_KURS_WAL] [T_DATA] NULL,
    [SYM_WAL] [varchar](3) NOT NULL DEFAULT (''),
    [DOK_WAL] [tinyint] NOT NULL DEFAULT (0),
    [RABAT_NARZUT] [decimal](8, 4) NOT NULL DEFAULT (0),
    [ZNAK_RABATU] [tinyint] NOT NULL DEFAULT (0),
    [UWAGI] [varchar](1000) NULL,
    CONSTRAINT [PK_ZAMOWIENIE] PRIMARY KEY CLUSTERED ([ID_ZAMOWIENIA])
) ON [PRIMARY]
GO

-- Order positions. ZAREZERWOWANO: quantity reserved on the article's stock.
CREATE TABLE [dbo].[POZYCJA_ZAMOWIENIA] (
    [ID_POZ_ZAMOWIENIA] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [ID_ZAMOWIENIA] [T_ID_TYP] NOT NULL,
    [LP] [int] NOT NULL,
    [ID_ARTYKULU] [T_ID_TYP] NOT NULL,
    [KOD_VAT] [varchar](3) NOT NULL,
    [ZAMOWIONO] [T_ILOSC] NOT NULL,
    [ZREALIZOWANO] [T_ILOSC] NOT NULL DEFAULT (0),
    [ZAREZERWOWANO] [T_ILOSC] NOT NULL DEFAULT (0),
    [DO_REZERWACJI] [T_ILOSC] NOT NULL DEFAULT (0),
    [CENA_NETTO] [T_CENA] NOT NULL,
    [CENA_BRUTTO] [T_CENA] NOT NULL,
    [CENA_NETTO_WAL] [T_CENA] NOT NULL DEFAULT (0),
    [CENA_BRUTTO_WAL] [T_CENA] NOT NULL DEFAULT (0),
    [PRZELICZNIK] [decimal](16, 6) NOT NULL DEFAULT (1),
    [JEDNOSTKA] [varchar](10) NOT NULL,
    [NARZUT] [decimal](8, 4) NOT NULL DEFAULT (0),
    [ZNAK_NARZUTU] [tinyint] NOT NULL DEFAULT (0),
    [OPIS] [varchar](500) NULL,
    [TRYB_REJESTRACJI] [tinyint] NOT NULL DEFAULT (0),
    [ID_DOSTAWY_REZ] [T_ID_TYP] NULL,
    CONSTRAINT [PK_POZYCJA_ZAMOWIENIA] PRIMARY KEY CLUSTERED ([ID_POZ_ZAMOWIENIA])
) ON [PRIMARY]
GO

-- Trade documents (invoices, receipts). TYP_DOKUMENTU 's' sale, 'z' purchase.
CREATE TABLE [dbo].[DOKUMENT_HANDLOWY] (
    [ID_DOKUMENTU_HANDLOWEGO] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [ID_KONTRAHENTA] [T_ID_TYP] NULL,
    [TYP_DOKUMENTU] [char](1) NOT NULL,
    [NUMER] [varchar](30) NOT NULL,
    [DATA_WYSTAWIENIA] [T_DATA] NOT NULL,
    [DATA_SPRZEDAZY] [T_DATA] NULL,
    [WARTOSC_NETTO] [T_WARTOSC] NOT NULL DEFAULT (0),
    [WARTOSC_BRUTTO] [T_WARTOSC] NOT NULL DEFAULT (0),
    [SYM_WAL] [varchar](3) NOT NULL DEFAULT (''),
    CONSTRAINT [PK_DOKUMENT_HANDLOWY] PRIMARY KEY CLUSTERED ([ID_DOKUMENTU_HANDLOWEGO])
) ON [PRIMARY]
GO

-- Warehouse documents ('WZ' goods issue, 'PZ' receipt ...).
CREATE TABLE [dbo].[DOKUMENT_MAGAZYNOWY] (
    [ID_DOK_MAGAZYNOWEGO] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [ID_MAGAZYNU] [T_ID_TYP] NOT NULL,
    [ID_TYPU] [T_ID_TYP] NULL,
    [ID_KONTRAHENTA] [T_ID_TYP] NULL,
    [ID_DOKUMENTU_HANDLOWEGO] [T_ID_TYP] NULL,
    [RODZAJ_DOKUMENTU] [varchar](3) NOT NULL,
    [NUMER] [varchar](30) NOT NULL,
    [DATA] [T_DATA] NOT NULL,
    [WARTOSC_NETTO] [T_WARTOSC] NOT NULL DEFAULT (0),
    [WARTOSC_BRUTTO] [T_WARTOSC] NOT NULL DEFAULT (0),
    CONSTRAINT [PK_DOKUMENT_MAGAZYNOWY] PRIMARY KEY CLUSTERED ([ID_DOK_MAGAZYNOWEGO])
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[POZYCJA_DOKUMENTU_MAGAZYNOWEGO] (
    [ID_POZ_DOK_MAG] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [ID_DOK_MAGAZYNOWEGO] [T_ID_TYP] NOT NULL,
    [ID_ARTYKULU] [T_ID_TYP] NOT NULL,
    [ILOSC] [T_ILOSC] NOT NULL,
    [CENA_NETTO] [T_CENA] NOT NULL DEFAULT (0),
    [CENA_BRUTTO] [T_CENA] NOT NULL DEFAULT (0),
    [KOD_VAT] [varchar](3) NOT NULL,
    CONSTRAINT [PK_POZYCJA_DOKUMENTU_MAGAZYNOWEGO] PRIMARY KEY CLUSTERED ([ID_POZ_DOK_MAG])
) ON [PRIMARY]
GO

-- Which warehouse document positions realised which order positions.
CREATE TABLE [dbo].[TABELA_POWIAZAN_ZAMOWIEN] (
    [ID_POWIAZANIA] [T_ID_TYP] IDENTITY(1, 1) NOT NULL,
    [ID_ZAMOWIENIA] [T_ID_TYP] NOT NULL,
    [ID_POZ_ZAMOWIENIA] [T_ID_TYP] NULL,
    [ID_POZ_DOK_MAG] [T_ID_TYP] NOT NULL,
    [ILOSC] [T_ILOSC] NOT NULL DEFAULT (0),
    CONSTRAINT [PK_TABELA_POWIAZAN_ZAMOWIEN] PRIMARY KEY CLUSTERED ([ID_POWIAZANIA])
) ON [PRIMARY]
GO

-- Configuration options known to WF-MAG and their values per firm.
CREATE TABLE [dbo].[POZYCJAKONFIG] (
    [ID_POZYCJI] [T_ID_TYP] NOT NULL,
    [KOD] [varchar](25) NOT NULL,
    [NAZWA] [varchar](100) NOT NULL,
    [WARTOSC_DOMYSLNA] [varchar](255) NULL,
    CONSTRAINT [PK_POZYCJAKONFIG] PRIMARY KEY CLUSTERED ([ID_POZYCJI])
) ON [PRIMARY]
GO

CREATE TABLE [dbo].[INTERFIRMAPOZYCJA] (
    [ID_FIRMY] [T_ID_TYP] NOT NULL,
    [ID_POZYCJI] [T_ID_TYP] NOT NULL,
    [WARTOSC] [varchar](255) NULL,
    CONSTRAINT [PK_INTERFIRMAPOZYCJA] PRIMARY KEY CLUSTERED ([ID_FIRMY], [ID_POZYCJI])
) ON [PRIMARY]
GO
