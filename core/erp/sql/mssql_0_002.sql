BEGIN TRAN
GO
IF  EXISTS (SELECT * FROM sysobjects WHERE type='V' and id = OBJECT_ID(N'[dbo].[SOTE_vDostep]'))
DROP VIEW [dbo].[SOTE_vDostep]
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[SOTE_vDostep]
AS
SELECT     u.ID_UZYTKOWNIKA, d.*
FROM         dbo.UZYTKOWNIK u INNER JOIN
                      dbo.UZYTKOWNIKGRUPY ug ON u.ID_UZYTKOWNIKA = ug.ID_UZYTKOWNIKA INNER JOIN
                      dbo.GRUPAUZYTKOWNIKOW gu ON ug.ID_GRUPY = gu.ID_GRUPY INNER JOIN
                      dbo.DOSTEP d ON gu.ID_GRUPY = d.ID_GRUPY
WHERE     (gu.CZY_AKTYWNA = 1)
GO
SET ANSI_PADDING OFF
GO
declare @currVer numeric(10,3), @data datetime, @opis varchar(1000)
set @data = getdate()
set @currVer = 0.002
set @opis = 'Dodanie widoku [dbo].[SOTE_vDostep].'
insert into dbo.OLNK5_tHistoriaWersji
(wersja, data, opis) values (@currVer, @data, @opis)
GO
COMMIT TRAN
GO
