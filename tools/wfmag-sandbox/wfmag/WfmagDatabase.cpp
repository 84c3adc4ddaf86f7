/*
 * Opens the sandbox engine and makes sure the WF-MAG database exists, is installed and is listed
 * in master, then attaches the native order procedures. openWfmag drives the sequence: create the
 * database if missing, install it when dbo.FIRMA cannot be queried, register it in master,
 * register the procedures. installWfmag runs schema.sql, the base rows and optionally the demo
 * rows inside one transaction, then registers in master. On a fresh install registerInMaster
 * therefore runs twice; the second call finds the row and returns at once. SQL resource scripts
 * are cut into GO-separated batches and sent one batch at a time.
 */
#include "tools/wfmag-sandbox/wfmag/WfmagDatabase.h"
#include "tools/wfmag-sandbox/wfmag/WfmagInternal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

namespace wfmag {

namespace {

// WF-MAG day 0; the next day is 1 and four days later is 4, as computed by daysTo and addDays
// below.
const QDate kDayZero(1800, 12, 28);

// Reads a Qt resource as UTF-8. A missing resource sets a message and returns an empty string.
// runScript treats any empty text as a failure.
QString readResource(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Brak skryptu %1.").arg(path);
        return QString();
    }
    return QString::fromUtf8(f.readAll());
}

// Batches of a script, split at lines holding only "GO" (any letter case).
QStringList splitBatches(const QString &script)
{
    // Anchored to the whole line, so "GO" inside other text does not split. A '\r' left over from
    // CRLF line ends is matched by \s.
    static const QRegularExpression goLine(QStringLiteral("^\\s*go\\s*$"), QRegularExpression::CaseInsensitiveOption);
    QStringList batches;
    QStringList current;
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (goLine.match(line).hasMatch()) {
            batches << current.join(QLatin1Char('\n'));
            current.clear();
        } else {
            current << line;
        }
    }
    // The text after the last GO, or the whole script when it has no GO, forms the final batch.
    batches << current.join(QLatin1Char('\n'));
    QStringList result;
    for (const QString &b : std::as_const(batches)) {
        // A batch of nothing but comments and blanks is not sent.
        bool hasCode = false;
        for (const QString &line : b.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            // Only whole-line "--" comments count as non-code; a batch with any other non-blank
            // line is sent.
            if (!t.isEmpty() && !t.startsWith(QLatin1String("--"))) {
                hasCode = true;
                break;
            }
        }
        if (hasCode)
            result << b;
    }
    return result;
}

// Sends the batches in order and stops at the first one that fails. The error names the resource
// and the server message and shows up to 200 characters of the failing batch.
bool runScript(sql::Runner &db, const QString &resource, QString *error)
{
    const QString script = readResource(resource, error);
    if (script.isEmpty())
        return false;
    const QStringList batches = splitBatches(script);
    for (const QString &batch : batches) {
        if (!db.run(batch)) {
            if (error)
                *error = QStringLiteral("%1: %2\n%3").arg(resource, db.error(), batch.left(200));
            return false;
        }
    }
    return true;
}

// Connects to master as sa. If WAPRODBREG cannot be queried, master.sql is run to create it. The
// row for the database is inserted only when none exists, so repeated calls leave a single row.
bool registerInMaster(Engine &engine, const QString &database, QString *error)
{
    std::unique_ptr<Session> session = engine.connect(QStringLiteral("master"), QStringLiteral("sa"));
    if (!session) {
        if (error)
            *error = QStringLiteral("Nie można połączyć się z bazą master.");
        return false;
    }
    sql::Runner db(*session);
    sql::Rows rows;
    if (!db.run(QStringLiteral("select count(*) from [master].[dbo].[WAPRODBREG]"))) {
        if (!runScript(db, QStringLiteral(":/wfmag/sql/master.sql"), error))
            return false;
    }
    if (!db.run(QStringLiteral("select PRGKOD from [master].[dbo].[WAPRODBREG] where DBNAZWA = @n"),
                {sql::param(QStringLiteral("@n"), sql::textValue(database))}, &rows)) {
        if (error)
            *error = db.error();
        return false;
    }
    if (!rows.isEmpty())
        return true;
    if (!db.insert(QStringLiteral("[master].[dbo].[WAPRODBREG]"),
                   {{QStringLiteral("DBNAZWA"), sql::textValue(database)},
                    {QStringLiteral("PRGKOD"), sql::intValue(3, SqlType::TinyInt)},
                    {QStringLiteral("WERSJA"), sql::textValue(QStringLiteral("8.90.0"))},
                    {QStringLiteral("OPIS"), sql::textValue(QStringLiteral("WF-MAG"))}})) {
        if (error)
            *error = db.error();
        return false;
    }
    return true;
}

// A store is installed once WF-MAG's firm table exists (the install creates
// everything in one transaction).
bool isInstalled(Engine &engine, const QString &database)
{
    // The answer is simply whether the query succeeds. A failed connection or a missing table both
    // count as not installed.
    std::unique_ptr<Session> session = engine.connect(database, QStringLiteral("sa"));
    if (!session)
        return false;
    sql::Runner db(*session);
    return db.run(QStringLiteral("select count(*) from dbo.FIRMA"));
}

} // namespace

QString defaultDatabaseName()
{
    return QStringLiteral("WFMAG_DEMO");
}

int toWfmagDate(const QDate &date)
{
    // Inverse of fromWfmagDate: a date n days after kDayZero gives n.
    return int(kDayZero.daysTo(date));
}

QDate fromWfmagDate(int day)
{
    return kDayZero.addDays(day);
}

QString wfmagPasswordHash(int userId, const QString &password)
{
    // Uses code page 1250 when Qt provides that codec; otherwise it falls back to Latin-1 bytes.
    // The digest is returned as upper-case hex.
    QTextCodec *codec = QTextCodec::codecForName("windows-1250");
    const QString text = QStringLiteral("ewa ni loda%1%2grotnika").arg(userId).arg(password);
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toUpper());
}

void registerWfmagProcedures(Engine &engine, const QString &database)
{
    // Registers each of the procedure definitions on the named database.
    const QVector<ProcedureDef> defs = detail::orderProcedures();
    for (const ProcedureDef &def : defs)
        engine.registerProcedure(database, def);
}

bool installWfmag(Engine &engine, const QString &database, Seed seed, QString *error)
{
    std::unique_ptr<Session> session = engine.connect(database, QStringLiteral("sa"));
    if (!session) {
        if (error)
            *error = QStringLiteral("Nie można połączyć się z bazą %1.").arg(database);
        return false;
    }
    sql::Runner db(*session);
    // Objects and rows in one transaction: an install that fails leaves the
    // database empty, and the next open installs again.
    if (!db.run(QStringLiteral("begin tran"))) {
        if (error)
            *error = db.error();
        return false;
    }
    bool ok = runScript(db, QStringLiteral(":/wfmag/sql/schema.sql"), error);
    if (ok)
        ok = detail::loadBaseData(db, error);
    if (ok && seed == Seed::Demo)
        ok = detail::loadDemoData(db, error);
    if (!ok) {
        // Every failure after "begin tran" lands here. The message from the failing step stays in
        // error, and the rollback leaves the database without objects, so isInstalled is false on
        // the next open.
        session->rollbackAll();
        return false;
    }
    if (!db.run(QStringLiteral("commit tran"))) {
        if (error)
            *error = db.error();
        return false;
    }
    // Runs after the commit, outside the install transaction.
    return registerInMaster(engine, database, error);
}

std::unique_ptr<Engine> openWfmag(const QString &dataDir, Seed seed, QString *error)
{
    std::unique_ptr<Engine> engine = Engine::open(dataDir, error);
    if (!engine)
        return nullptr;
    const QString name = defaultDatabaseName();
    // The database is created only when it is missing; an existing one is reused.
    if (!engine->hasDatabase(name) && !engine->createDatabase(name, error))
        return nullptr;
    if (!isInstalled(*engine, name) && !installWfmag(*engine, name, seed, error))
        return nullptr;
    // Runs on every open, so a missing master row is restored even for a store that was installed
    // earlier.
    if (!registerInMaster(*engine, name, error))
        return nullptr;
    // Procedures are attached after installation and master registration have succeeded.
    registerWfmagProcedures(*engine, name);
    return engine;
}

} // namespace wfmag
