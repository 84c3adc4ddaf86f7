-- The server-wide registry of WAPRO databases, kept in master. PRGKOD names the
-- program a database belongs to (3 = WF-MAG).
CREATE TABLE [dbo].[WAPRODBREG] (
    [DBNAZWA] [varchar](128) NOT NULL,
    [PRGKOD] [tinyint] NOT NULL,
    [WERSJA] [varchar](20) NULL,
    [OPIS] [varchar](255) NULL,
    CONSTRAINT [PK_WAPRODBREG] PRIMARY KEY CLUSTERED ([DBNAZWA])
) ON [PRIMARY]
GO
