#pragma once

// The batch the integrator sends to WF-MAG to confirm an order it has added
// (numbering format read first, then RM_ZatwierdzZamowienie), as the tests of
// the WF-MAG stand-in send it: its lines, parameters named ":param".

#include <QStringList>

// Blank lines are kept as empty strings so the caller joins the list itself. Every ':name' left in
// the text, from :id_zamowienia to :UWAGI, must be bound by the caller, while the '@' names are
// declared and filled inside the batch.
inline QStringList wfmagConfirmOrderLines()
{
    // The order of the lines matters. The company lookup uses @idMagazynu from the order row, and
    // the document-type lookup uses @idFirmy. The numbering procedure's OUTPUT values feed the
    // confirm call. Both argument lists are positional, so moving a line changes which parameter a
    // value reaches.
    return {
        QStringLiteral("declare"),
        QStringLiteral("\t@idMagazynu int,"),
        QStringLiteral("\t@idFirmy int,"),
        QStringLiteral("\t@idKontrahenta int,"),
        QStringLiteral("\t@idZamowienia int,"),
        QStringLiteral("\t@idTypuDok int,"),
        QStringLiteral("\t@data int,"),
        QStringLiteral("\t@format_num\tvarchar(50),"),
        QStringLiteral("\t@okresnumeracji\ttinyint,"),
        QStringLiteral("\t@parametr1\ttinyint,"),
        QStringLiteral("\t@parametr2\ttinyint"),
        QStringLiteral(""),
        QStringLiteral("set @idZamowienia = :id_zamowienia"),
        QStringLiteral(""),
        QStringLiteral(
            "select @idKontrahenta = id_kontrahenta, @data = data, @idMagazynu = id_magazynu from dbo.zamowienie where id_zamowienia = @idZamowienia"),
        QStringLiteral("select @idFirmy = id_firmy from dbo.magazyn where id_magazynu = @idMagazynu"),
        QStringLiteral(""),
        QStringLiteral(
            "select @idTypuDok = id_typu from dbo.typ_dokumentu_magazynowego where sygnatura = 'ZO' and rodzaj = 'Zamówienie' and id_firmy = @idFirmy"),
        QStringLiteral(""),
        QStringLiteral("exec dbo.JL_PobierzFormatNumeracji_Server"),
        QStringLiteral("\t@idFirmy,"),
        QStringLiteral("\t2,"),
        QStringLiteral("\t@idTypuDok,"),
        QStringLiteral("\t@idMagazynu,"),
        QStringLiteral("\t@format_num OUTPUT,"),
        QStringLiteral("\t@okresnumeracji OUTPUT,"),
        QStringLiteral("\t@parametr1 OUTPUT,"),
        QStringLiteral("\t@parametr2 OUTPUT"),
        QStringLiteral(""),
        QStringLiteral("exec dbo.RM_ZatwierdzZamowienie"),
        QStringLiteral("\t@idZamowienia,"),
        QStringLiteral("\t@idKontrahenta,"),
        QStringLiteral("\t@idTypuDok,"),
        QStringLiteral("\t:numer,"),
        QStringLiteral("\t@format_num,"),
        QStringLiteral("\t@okresnumeracji,"),
        QStringLiteral("\t@parametr1,"),
        QStringLiteral("\t@parametr2,"),
        QStringLiteral("\t:autonumer,"),
        QStringLiteral("\t@idFirmy,"),
        QStringLiteral("\t@idMagazynu,"),
        QStringLiteral("\t@data,"),
        QStringLiteral("\t:data_realizacji,"),
        QStringLiteral("\t:zaliczka,"),
        QStringLiteral("\t:priorytet_zamowienia,"),
        QStringLiteral("\t:TRYBREZ,"),
        QStringLiteral("\t:NR_ZAMOWIENIA_KLIENTA,"),
        QStringLiteral("\t:typ,"),
        QStringLiteral("\t:id_pracownika,"),
        QStringLiteral("\t:przelicznik_wal,"),
        QStringLiteral("\t:data_kurs_wal,"),
        QStringLiteral("\t:sym_wal,"),
        QStringLiteral("\t:dok_wal,"),
        QStringLiteral("\t:flaga_stanu,"),
        QStringLiteral("\t:tryb_rejestracji,"),
        QStringLiteral("\t:rabat_narzut,"),
        QStringLiteral("\t:znak_rabatu,"),
        QStringLiteral("\t:UWAGI"),
    };
}
