BEGIN TRAN
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_PADDING ON
GO
CREATE TABLE [dbo].[OLNK5_tFirmaUstawienia](
	[SHOPID] [varchar](50) NOT NULL,
	[ID_FIRMY] [dbo].[T_ID_TYP] NOT NULL,
	[USTAWIENIA] [ntext] NULL,
 CONSTRAINT [PK_OLNK5_tFirmaUstawienia] PRIMARY KEY CLUSTERED
(
	[SHOPID] ASC,
	[ID_FIRMY] ASC
) ON [PRIMARY]
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO
CREATE TABLE [dbo].[OLNK5_tUzytkownikUstawienia](
	[SHOPID] [varchar](50) NOT NULL,
	[ID_UZYTKOWNIKA] [dbo].[T_ID_TYP] NOT NULL,
	[USTAWIENIA] [ntext] NULL,
 CONSTRAINT [PK_OLNK5_tUzytkownikUstawienia] PRIMARY KEY CLUSTERED
(
	[SHOPID] ASC,
	[ID_UZYTKOWNIKA] ASC
) ON [PRIMARY]
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
GO
SET ANSI_PADDING OFF
GO
declare @currVer numeric(10,3), @data datetime, @opis varchar(1000)
set @data = getdate()
set @currVer = 0.001
set @opis = 'Pierwsze zainicjowanie obiektów potrzebnych do działania integratora.'
insert into dbo.OLNK5_tHistoriaWersji
(wersja, data, opis) values (@currVer, @data, @opis)
GO
COMMIT TRAN
GO
