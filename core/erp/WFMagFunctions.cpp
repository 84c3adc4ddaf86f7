/*
 * Wraps the WF-MAG stored procedures and lookups used to create orders and to fetch article data.
 * An order is created with AddOrder, given items with AddOrderItem using the returned id, and then
 * confirmed with ConfirmOrder. Each of these three returns -3 on a closed connection and -9 with
 * the error text when its batch fails, and sets message to "Ok" on success. All statements run
 * through SqlRun with named parameters. Article photos are either copied from a network share
 * named by a firm option or written from the stored blob.
 */
#include "core/erp/WFMagFunctions.h"

#include "core/erp/SqlRun.h"
#include "core/shell/Helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace WFMag {

// The firm is looked up from the warehouse inside the batch, so callers pass only the warehouse.
// The first result row is read as the new order id.
const char *const kAddOrderSql =
    "declare \r\n"
    "  @id_firmy    integer\r\n"
    ", @id_magazynu integer\r\n"
    "set @id_magazynu = :id_magazynu\r\n"
    "select @id_firmy = id_firmy from dbo.magazyn where id_magazynu = @id_magazynu\r\n"
    "exec dbo.RM_DodajZamowienie @id_firmy, :id_kontrahenta, @id_magazynu, :typ, :data, :semafor, :trybrejestracji, :brutto_netto";

// Takes the sales unit when the article has one, or else its base unit, together with that unit's
// conversion factor.
const char *const kArticleUnitSql = "select kod_vat = a.vat_sprzedazy\r\n"
                                    ", jednostka = case\r\n"
                                    "\twhen a.id_jednostki_sprz is null\r\n"
                                    "\tthen (select skrot from dbo.jednostka where id_jednostki = a.id_jednostki)\r\n"
                                    "\telse (select skrot from dbo.jednostka where id_jednostki = a.id_jednostki_sprz)\r\n"
                                    "\tend\r\n"
                                    ", przelicznik = case\r\n"
                                    "\twhen a.id_jednostki_sprz is null\r\n"
                                    "\tthen (select przelicznik from dbo.jednostka where id_jednostki = a.id_jednostki)\r\n"
                                    "\telse (select przelicznik from dbo.jednostka where id_jednostki = a.id_jednostki_sprz)\r\n"
                                    "\tend\r\n"
                                    "from dbo.artykul a where a.id_artykulu = :idArt";

const char *const kAddOrderItemSql = "EXEC dbo. RM_DodajPozycjeZamowienia\r\n"
                                     " :id_poz_zamowienia,:id_zamowienia,:id_artykulu,:kod_vat\r\n"
                                     ",:zamowiono,:zrealizowano,:zarezerwowano,:do_rezerwacji\r\n"
                                     ",:cena_netto,:cena_brutto\r\n"
                                     ",:cena_netto_wal,:cena_brutto_wal,:przelicznik\r\n"
                                     ",:jednostka,:narzut,:opis,:znak_narzutu\r\n"
                                     ",:trybrejestracji\r\n"
                                     ",:id_dostawy_rez";

// Reads the order's customer, date and warehouse, then the warehouse's firm and that firm's "ZO"
// document type. It gets the numbering format through output variables and then confirms the order
// with them and the bound values.
const char *const kConfirmOrderSql =
    "declare\r\n"
    "\t@idMagazynu int,\r\n"
    "\t@idFirmy int,\r\n"
    "\t@idKontrahenta int,\r\n"
    "\t@idZamowienia int,\r\n"
    "\t@idTypuDok int,\r\n"
    "\t@data int,\r\n"
    "\t@format_num\tvarchar(50),\r\n"
    "\t@okresnumeracji\ttinyint,\r\n"
    "\t@parametr1\ttinyint,\r\n"
    "\t@parametr2\ttinyint\r\n"
    "\r\n"
    "set @idZamowienia = :id_zamowienia\r\n"
    "\r\n"
    "select @idKontrahenta = id_kontrahenta, @data = data, @idMagazynu = id_magazynu from dbo.zamowienie where id_zamowienia = @idZamowienia\r\n"
    "select @idFirmy = id_firmy from dbo.magazyn where id_magazynu = @idMagazynu\r\n"
    "\r\n"
    "select @idTypuDok = id_typu from dbo.typ_dokumentu_magazynowego where sygnatura = 'ZO' and rodzaj = 'Zamówienie' and id_firmy = @idFirmy\r\n"
    "\r\n"
    "exec dbo.JL_PobierzFormatNumeracji_Server\r\n"
    "\t@idFirmy,\r\n"
    "\t2,\r\n"
    "\t@idTypuDok,\r\n"
    "\t@idMagazynu,\r\n"
    "\t@format_num OUTPUT,\r\n"
    "\t@okresnumeracji OUTPUT,\r\n"
    "\t@parametr1 OUTPUT,\r\n"
    "\t@parametr2 OUTPUT\r\n"
    "\r\n"
    "exec dbo.RM_ZatwierdzZamowienie\r\n"
    "\t@idZamowienia,\r\n"
    "\t@idKontrahenta,\r\n"
    "\t@idTypuDok,\r\n"
    "\t:numer,\r\n"
    "\t@format_num,\r\n"
    "\t@okresnumeracji,\r\n"
    "\t@parametr1,\r\n"
    "\t@parametr2,\r\n"
    "\t:autonumer,\r\n"
    "\t@idFirmy,\r\n"
    "\t@idMagazynu,\r\n"
    "\t@data,\r\n"
    "\t:data_realizacji,\r\n"
    "\t:zaliczka,\r\n"
    "\t:priorytet_zamowienia,\r\n"
    "\t:TRYBREZ,\r\n"
    "\t:NR_ZAMOWIENIA_KLIENTA,\r\n"
    "\t:typ,\r\n"
    "\t:id_pracownika,\r\n"
    "\t:przelicznik_wal,\r\n"
    "\t:data_kurs_wal,\r\n"
    "\t:sym_wal,\r\n"
    "\t:dok_wal,\r\n"
    "\t:flaga_stanu,\r\n"
    "\t:tryb_rejestracji,\r\n"
    "\t:rabat_narzut,\r\n"
    "\t:znak_rabatu,\r\n"
    "\t:UWAGI";

namespace {

const QString kOk = QStringLiteral("Ok");
const QString kNoConnection = QStringLiteral("Brak połączenia z bazą WF-MAG.");

} // namespace

int WFMagDate(const QDateTime &dateTime)
{
    // Counts days from 1899-12-30 and adds 36161. For example, 1900-01-01 is 2 days on and gives
    // 36163.
    return int(QDate(1899, 12, 30).daysTo(dateTime.date())) + 36161;
}

int AddOrder(const QSqlDatabase &connection, int contractorId, int warehouseId, int semaphore, const QDateTime &orderDate,
             const QString &grossOrNet, QString &message)
{
    message.clear();
    if (!connection.isOpen()) {
        message = kNoConnection;
        return -3;
    }
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    const SqlParams params{{QStringLiteral(":id_magazynu"), warehouseId},
                           {QStringLiteral(":id_kontrahenta"), contractorId},
                           {QStringLiteral(":typ"), 2},
                           {QStringLiteral(":data"), WFMagDate(orderDate)},
                           {QStringLiteral(":semafor"), semaphore},
                           {QStringLiteral(":trybrejestracji"), 0},
                           {QStringLiteral(":brutto_netto"), grossOrNet}};
    QString error;
    // Open stops at the first result that has columns, skipping the row counts that the variable
    // lookup and assignments report.
    if (!SqlRun::Open(q, QString::fromUtf8(kAddOrderSql), params, &error)) {
        message = error;
        return -9;
    }
    // No row may still mean that an error came with the result. The query's error text is then
    // preferred to the generic message.
    if (!q.next()) {
        message =
            SqlRun::ErrorText(q, QStringLiteral("Procedura dbo.RM_DodajZamowienie nie zwróciła identyfikatora zamówienia."));
        return -9;
    }
    bool ok = false;
    const int id = q.value(0).toInt(&ok);
    if (!ok || id <= 0) {
        message = QStringLiteral("Procedura dbo.RM_DodajZamowienie nie zwróciła identyfikatora zamówienia.");
        return -9;
    }
    // The remaining results are read so that an error raised after the id row still fails the
    // call.
    SqlRun::Drain(q, &error);
    if (!error.isEmpty()) {
        message = error;
        return -9;
    }
    message = kOk;
    return id;
}

int AddOrderItem(const QSqlDatabase &connection, int orderId, int articleId, double quantity, double netPrice, double grossPrice,
                 double markUp, const QString &description, QString &message)
{
    message.clear();
    if (!connection.isOpen()) {
        message = kNoConnection;
        return -3;
    }
    QString error;
    QVariant vatCode, unit, factor;
    {
        QSqlQuery q(connection);
        q.setForwardOnly(true);
        if (!SqlRun::Open(q, QString::fromUtf8(kArticleUnitSql), {{QStringLiteral(":idArt"), articleId}}, &error)) {
            message = error;
            return -9;
        }
        if (!q.next()) {
            // ErrorText with an empty fallback is non-empty only when the query holds an error,
            // and that case returns -9. Otherwise the article is unknown and the result is -2.
            if (!SqlRun::ErrorText(q, QString()).isEmpty()) {
                message = SqlRun::ErrorText(q, QString());
                return -9;
            }
            message = QStringLiteral("artykuł nie został znaleziony.");
            return -2;
        }
        vatCode = q.value(QStringLiteral("kod_vat"));
        unit = q.value(QStringLiteral("jednostka"));
        factor = q.value(QStringLiteral("przelicznik"));
    }
    // Null article values are bound as typed nulls. The markup goes in as its absolute value with
    // a sign flag, 2 when negative and 0 otherwise, so -5 binds 5 and 2.
    const SqlParams params{
        {QStringLiteral(":id_poz_zamowienia"), 0},
        {QStringLiteral(":id_zamowienia"), orderId},
        {QStringLiteral(":id_artykulu"), articleId},
        {QStringLiteral(":kod_vat"), vatCode.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(vatCode.toString())},
        {QStringLiteral(":zamowiono"), quantity},
        {QStringLiteral(":zrealizowano"), 0.0},
        {QStringLiteral(":zarezerwowano"), 0.0},
        {QStringLiteral(":do_rezerwacji"), quantity},
        {QStringLiteral(":cena_netto"), netPrice},
        {QStringLiteral(":cena_brutto"), grossPrice},
        {QStringLiteral(":cena_netto_wal"), 0.0},
        {QStringLiteral(":cena_brutto_wal"), 0.0},
        {QStringLiteral(":przelicznik"), factor.isNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(factor.toDouble())},
        {QStringLiteral(":jednostka"), unit.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(unit.toString())},
        {QStringLiteral(":narzut"), std::fabs(markUp)},
        {QStringLiteral(":opis"), description},
        {QStringLiteral(":znak_narzutu"), QVariant::fromValue<short>(markUp < 0 ? 2 : 0)},
        {QStringLiteral(":trybrejestracji"), 0},
        {QStringLiteral(":id_dostawy_rez"), 0},
    };
    QSqlQuery q(connection);
    // Exec reads through every result, so an error reported by any part of the procedure fails the
    // item with -9.
    if (!SqlRun::Exec(q, QString::fromUtf8(kAddOrderItemSql), params, &error)) {
        message = error;
        return -9;
    }
    message = kOk;
    return 0;
}

int ConfirmOrder(const QSqlDatabase &connection, int orderId, const QString &remarks, const QDateTime &completionDate,
                 double discount, QString &message)
{
    message.clear();
    if (!connection.isOpen()) {
        message = kNoConnection;
        return -3;
    }
    // The number is "<auto>" padded with 14 spaces to 20 characters. An invalid completion date
    // binds an integer null. The discount is split like the markup, so -3 binds 3 with flag 2.
    const SqlParams params{
        {QStringLiteral(":id_zamowienia"), orderId},
        {QStringLiteral(":numer"), QStringLiteral("<auto>") + QString(14, QLatin1Char(' '))},
        {QStringLiteral(":autonumer"), 0},
        {QStringLiteral(":data_realizacji"),
         completionDate.isValid() ? QVariant(WFMagDate(completionDate)) : QVariant(QMetaType(QMetaType::Int))},
        {QStringLiteral(":zaliczka"), 0.0},
        {QStringLiteral(":priorytet_zamowienia"), QVariant::fromValue<short>(1)},
        {QStringLiteral(":TRYBREZ"), QVariant::fromValue<short>(1)},
        {QStringLiteral(":NR_ZAMOWIENIA_KLIENTA"), QString(QLatin1String(""))},
        {QStringLiteral(":typ"), 1},
        {QStringLiteral(":id_pracownika"), 0},
        {QStringLiteral(":przelicznik_wal"), 1.0},
        {QStringLiteral(":data_kurs_wal"), QVariant(QMetaType(QMetaType::Int))},
        {QStringLiteral(":sym_wal"), QStringLiteral("  ")},
        {QStringLiteral(":dok_wal"), 0},
        {QStringLiteral(":flaga_stanu"), 1},
        {QStringLiteral(":tryb_rejestracji"), 0},
        {QStringLiteral(":rabat_narzut"), std::fabs(discount)},
        {QStringLiteral(":znak_rabatu"), discount < 0 ? 2 : 0},
        {QStringLiteral(":UWAGI"), remarks},
    };
    QSqlQuery q(connection);
    QString error;
    if (!SqlRun::Exec(q, QString::fromUtf8(kConfirmOrderSql), params, &error)) {
        message = error;
        return -9;
    }
    message = kOk;
    return 0;
}

int FindArticleId(const QSqlDatabase &connection, const QString &catalogueIndex, int warehouseId)
{
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    // Any failure, or no matching row, gives -1. Only the first row is read.
    if (!SqlRun::Open(
            q,
            QStringLiteral("select id_artykulu from dbo.artykul where Indeks_katalogowy = :IndeksKat and id_magazynu = :idMag"),
            {{QStringLiteral(":IndeksKat"), catalogueIndex}, {QStringLiteral(":idMag"), warehouseId}})
        || !q.next())
        return -1;
    bool ok = false;
    const int id = q.value(0).toInt(&ok);
    return ok ? id : -1;
}

double GetArticleVatRate(const QSqlDatabase &connection, int articleId)
{
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    // The rate is chosen by the article's sales VAT code, or else its STAWKA, or else 22. 22 is
    // also returned on any failure, on no row, or on a rate that is not numeric.
    if (!SqlRun::Open(
            q,
            QStringLiteral(
                "select top 1 STAWKA from dbo.STAWKA_VAT where KOD_VAT in (select isnull(ISNULL(VAT_SPRZEDAZY, STAWKA), 22) from dbo.ARTYKUL where ID_ARTYKULU = :idArt)"),
            {{QStringLiteral(":idArt"), articleId}})
        || !q.next())
        return 22;
    bool ok = false;
    const double v = q.value(0).toDouble(&ok);
    return ok ? v : 22;
}

QVariant GetFirmOption(const QSqlDatabase &connection, int firmId, const QString &optionCode)
{
    static const QString sql =
        QStringLiteral("declare\r\n"
                       "\t@kodOpcji varchar(25)\r\n"
                       "\t, @idFirmy T_ID_TYP\r\n"
                       "\r\n"
                       "set @kodOpcji = :kodOpcji;\r\n"
                       "set @idFirmy = :idFirmy;\r\n"
                       "\r\n"
                       "select top 1 wartosc\r\n"
                       "\tfrom dbo.interfirmapozycja\r\n"
                       "\twhere id_pozycji in (select id_pozycji from dbo.pozycjakonfig where kod = @kodOpcji)\r\n"
                       "\t\tand id_firmy = @idFirmy");
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    // A failed query or no matching position returns a null QVariant, which callers such as
    // GetArticlePhoto read as empty text.
    if (!SqlRun::Open(q, sql, {{QStringLiteral(":kodOpcji"), optionCode}, {QStringLiteral(":idFirmy"), firmId}}) || !q.next())
        return QVariant();
    return q.value(0);
}

namespace {

// One folder or file name: no separators, no drive, no way up, nothing empty.
bool isPlainPathPart(const QString &part)
{
    // Backslash, slash, colon and control characters are rejected. Together with the ".." and "."
    // checks, this means a part cannot name a parent folder or a drive.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:\\x00-\\x1F]"));
    return !part.trimmed().isEmpty() && !part.contains(forbidden) && !part.contains(QLatin1String(".."))
           && part.trimmed() != QLatin1String(".");
}

} // namespace

void GetArticlePhoto(const QSqlDatabase &connection, const QString &targetFolder, int blobId, QString &fileName,
                     QString &errorText, int firmId)
{
    fileName.clear();
    QString folder = GetTempFolder();
    // Without a target folder, the photo goes to the temp folder.
    if (!targetFolder.isEmpty()) {
        folder = IncludeTrailingPathDelimiter(targetFolder);
        QDir().mkpath(folder);
    }
    // This is read before the blob query. An empty value, whether unset or from a failed lookup,
    // means the photo is written from the ZDJECIE column.
    const QString share = GetFirmOption(connection, firmId, QStringLiteral("LokalSiecZdjecArt")).toString();
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    QString error;
    if (!SqlRun::Open(q, QStringLiteral("select * from [dbo].[ARTYKUL_BLOB] where ID_BLOBA = :IdBloba"),
                      {{QStringLiteral(":IdBloba"), blobId}}, &error)) {
        errorText = QStringLiteral("Wystąpił błąd:\r\n") + error;
        return;
    }
    if (!q.next()) {
        errorText = QStringLiteral("Nie znaleziono informacji o zdjęciu [idBloba:%1]").arg(blobId);
        return;
    }
    const QString index = q.value(QStringLiteral("INDEKS_KATALOGOWY")).toString();
    const QString name = q.value(QStringLiteral("NAZWA")).toString();
    QString ext = QFileInfo(name).suffix();
    if (!ext.isEmpty())
        ext.prepend(QLatin1Char('.'));
    // The local name is built from database text: keep it a plain file name.
    QString local = QStringLiteral("%1_%2%3").arg(RemovePolishChars(index)).arg(blobId).arg(ext);
    // For example, index "A/1" with blob 7 and name "x.jpg" gives "A_1_7.jpg".
    local.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1F]")), QStringLiteral("_"));
    // A name that starts with a dot gets an underscore in front, so ".a_7.jpg" becomes
    // "_.a_7.jpg".
    if (local.startsWith(QLatin1Char('.')))
        local.prepend(QLatin1Char('_'));
    const QString target = folder + local;
    if (!share.isEmpty()) {
        // Index and name become parts of the source path: as database text they
        // must not lead out of the photo share.
        if (!isPlainPathPart(index) || !isPlainPathPart(name)) {
            errorText = QStringLiteral("Odrzucono zdjęcie [idBloba:%1]: indeks \"%2\" lub nazwa pliku \"%3\" zawiera "
                                       "separator ścieżki albo \"..\".")
                            .arg(blobId)
                            .arg(index, name);
            return;
        }
        // The share path is built with backslashes, which are turned into slashes outside Windows.
        const QString source = IncludeTrailingBackslash(share) + index + QLatin1Char('\\') + name;
        QString sourcePath = source;
#ifndef Q_OS_WIN
        sourcePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
        // An older file of the same name is removed first, because QFile::copy does not overwrite
        // an existing file.
        QFile::remove(target);
        if (QFile::copy(sourcePath, target))
            fileName = target;
        else
            errorText = QStringLiteral("Wystąpił błąd podczas kopiowania pliku ze zdjęciem.");
        return;
    }
    QFile f(target);
    const QByteArray data = q.value(QStringLiteral("ZDJECIE")).toByteArray();
    // A write shorter than the blob counts as a failure, and fileName then stays empty.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        errorText = QStringLiteral("Wystąpił błąd:\r\n") + f.errorString();
        return;
    }
    fileName = target;
}

void GetArticlePhotos(const QSqlDatabase &connection, const QString &catalogueIndex, const QString &targetFolder,
                      QString &message, QStringList &files, int firmId)
{
    message.clear();
    files.clear();
    QSqlQuery q(connection);
    q.setForwardOnly(true);
    QString error;
    if (!SqlRun::Open(q, QStringLiteral("select ID_BLOBA from [dbo].[ARTYKUL_BLOB] where INDEKS_KATALOGOWY = :IndeksKatalogowy"),
                      {{QStringLiteral(":IndeksKatalogowy"), catalogueIndex}}, &error)) {
        message = error;
        return;
    }
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    // All ids are read and the query is finished before the photos are fetched, because each photo
    // runs its own queries on the same connection.
    q.finish();
    for (int id : ids) {
        QString fileName, perPhotoError;
        GetArticlePhoto(connection, targetFolder, id, fileName, perPhotoError, firmId);
        // A photo counts only when its file exists. Errors are joined with CRLF, and a photo with
        // neither a file nor an error adds nothing.
        if (!fileName.isEmpty() && QFile::exists(fileName))
            files << fileName;
        else if (!perPhotoError.isEmpty())
            message += (message.isEmpty() ? QString() : QStringLiteral("\r\n")) + perPhotoError;
    }
}

int CountRecords(const QSqlDatabase &connection, const QString &column, const QString &table, const QString &condition,
                 const QVariantMap &params)
{
    // Column and table must each be "*" or a dotted name of plain or bracketed identifiers, such
    // as "dbo.[ARTYKUL]". Anything else returns 0 without querying.
    static const QRegularExpression identifier(
        QStringLiteral("^(\\*|\\[?[A-Za-z_][A-Za-z0-9_]*\\]?)(\\.\\[?[A-Za-z_][A-Za-z0-9_]*\\]?)*$"));
    if (!identifier.match(column).hasMatch() || !identifier.match(table).hasMatch())
        return 0;
    QString sql = QStringLiteral("SELECT ilosc = count(") + column + QStringLiteral(") from ") + table;
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral("\r\nWHERE ") + condition;
    // The copy refers to the same connection. It is opened here only when it was closed and is
    // closed again afterwards, so a caller's open connection stays open.
    QSqlDatabase conn = connection;
    const bool opened = !conn.isOpen();
    if (opened && !conn.open())
        return 0;
    int result = 0;
    {
        QSqlQuery q(conn);
        q.setForwardOnly(true);
        SqlParams bound;
        // A leading colon is added when missing, so "idMag" and ":idMag" bind the same
        // placeholder.
        for (auto it = params.begin(); it != params.end(); ++it)
            bound.append({it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key(), it.value()});
        // A failed query or no row leaves the result at 0.
        if (SqlRun::Open(q, sql, bound) && q.next())
            result = q.value(0).toInt();
    }
    if (opened)
        conn.close();
    return result;
}

} // namespace WFMag
