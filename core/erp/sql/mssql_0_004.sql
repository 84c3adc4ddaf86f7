BEGIN TRAN
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE TABLE [dbo].[OLNK5_tDodatkoweUstawienia](
	[ID_FIRMY] [dbo].[T_ID_TYP] NOT NULL CONSTRAINT [DF_OLNK5_tDodatkoweUstawienia_ID_FIRMY] DEFAULT ((0)),
	[ID_UZYTKOWNIKA] [dbo].[T_ID_TYP] NOT NULL CONSTRAINT [DF_OLNK5_tDodatkoweUstawienia_ID_UZYTKOWNIKA] DEFAULT ((0)),
	[PARAMETR] [varchar](20) NOT NULL,
	[WARTOSC] [nvarchar](200) NULL,
 CONSTRAINT [PK_OLNK5_tDodatkoweUstawienia] PRIMARY KEY CLUSTERED
(
	[ID_FIRMY] ASC,
	[ID_UZYTKOWNIKA] ASC,
	[PARAMETR] ASC
) ON [PRIMARY]
) ON [PRIMARY]
GO
declare @currVer numeric(10,3), @data datetime, @opis varchar(1000)
set @data = getdate()
set @currVer = 0.004
set @opis = 'Dodanie tabeli [dbo].[OLNK5_tDodatkoweUstawienia].'
insert into dbo.OLNK5_tHistoriaWersji
(wersja, data, opis) values (@currVer, @data, @opis)
GO
COMMIT TRAN
GO
