BEGIN TRAN
GO
IF  EXISTS (SELECT * FROM sysobjects WHERE type='V' and id = OBJECT_ID(N'[dbo].[OLNK5_vDrzewoKategorii]'))
DROP VIEW [dbo].[OLNK5_vDrzewoKategorii]
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER ON
GO
CREATE VIEW [dbo].[OLNK5_vDrzewoKategorii]
with encryption
AS
	select 
		idTree = 'KAT' + cast(ka.id_kategorii_tree  as varchar(15))
		, idTreeParent = case when ka.poziom > 1
			then 'KAT' + cast((select top 1 id_kategorii_tree from kategoria_artykulu_tree where id_magazynu = ka.id_magazynu and kod_tree = substring(ka.kod_tree, 1, 3 * (ka.poziom - 1))) as varchar(15))
			else '' -- a top-level node has no parent
		end
		, nazwa = cast(ka.nazwa as varchar(150))
		, idObject = ka.id_kategorii_tree
		, Kind = 'Kategoria'
		, id_magazynu = ka.id_magazynu
		, ImageIndex = 1
		, ka.ID_KATEGORII_TREE
	from dbo.kategoria_artykulu_tree ka
GO
declare @currVer numeric(10,3), @data datetime, @opis varchar(1000)
set @data = getdate()
set @currVer = 0.003
set @opis = 'Dodanie widoku [dbo].[OLNK5_vDrzewoKategorii].'
insert into dbo.OLNK5_tHistoriaWersji
(wersja, data, opis) values (@currVer, @data, @opis)
GO
COMMIT TRAN
GO
