/*
 * Serves one TDS client over its TCP socket. onReadyRead rebuilds messages from packets with
 * 8-byte headers, and processMessage moves the connection through AwaitPreLogin, AwaitLogin and
 * LoggedIn to Closed. Once logged in, each SQL batch, RPC or transaction-manager message is parsed
 * into Calls. startRequest and runRequest run these Calls in order on the engine session and write
 * their tokens into the shared m_out buffer, which finishRequest sends as one tabular result. A
 * call that the engine reports as blocked parks the request with the server until
 * retryBlockedRequest resumes it at m_nextCall; messages that arrive meanwhile wait in m_queue,
 * except attention, which cancels the request.
 */
#include "tools/wfmag-sandbox/tds/TdsConnection.h"

#include "tools/wfmag-sandbox/tds/TdsServer.h"

#include <QRegularExpression>

#include <exception>

namespace wfmag {

using namespace tds;

namespace {

// A DONE token is 1 token byte, a 2-byte status, a 2-byte command and an 8-byte count, as
// writeDone writes it. finishRequest uses this size to tell whether the last token in m_out is a
// DONE.
constexpr int kDoneTokenSize = 13;
// The current-command value writeItems and cursor fetches put into a DONE that closes a result
// set.
constexpr quint16 kCmdSelect = 0xC1;

// RPC procedure ids of the system procedures a client may call by number.
enum ProcId {
    // Values 1 to 9 follow the order of cursorProcs in procIdForName, which returns index + 1 and
    // so relies on that order.
    ProcCursor = 1,
    ProcCursorOpen = 2,
    ProcCursorPrepare = 3,
    ProcCursorExecute = 4,
    ProcCursorPrepExec = 5,
    ProcCursorUnprepare = 6,
    ProcCursorFetch = 7,
    ProcCursorOption = 8,
    ProcCursorClose = 9,
    ProcExecuteSql = 10,
    ProcPrepare = 11,
    ProcExecute = 12,
    ProcPrepExec = 13,
    ProcUnprepare = 15
};

// Only the part after the last dot counts, compared without case, so "master.dbo.SP_EXECUTESQL"
// gives ProcExecuteSql. Unknown names give 0, which runRpc passes to the engine as a stored
// procedure call.
int procIdForName(const QString &name)
{
    QString n = name.toLower();
    const int dot = n.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        n = n.mid(dot + 1);
    if (n == QLatin1String("sp_executesql"))
        return ProcExecuteSql;
    if (n == QLatin1String("sp_prepare"))
        return ProcPrepare;
    if (n == QLatin1String("sp_execute"))
        return ProcExecute;
    if (n == QLatin1String("sp_prepexec"))
        return ProcPrepExec;
    if (n == QLatin1String("sp_unprepare"))
        return ProcUnprepare;
    static const char *const cursorProcs[] = {"sp_cursor",        "sp_cursoropen",     "sp_cursorprepare",
                                              "sp_cursorexecute", "sp_cursorprepexec", "sp_cursorunprepare",
                                              "sp_cursorfetch",   "sp_cursoroption",   "sp_cursorclose"};
    // Index i maps to id i + 1 because the array order equals the enum order; for example,
    // "sp_cursorfetch" at index 6 returns 7 (ProcCursorFetch).
    for (int i = 0; i < 9; ++i)
        if (n == QLatin1String(cursorProcs[i]))
            return i + 1;
    return 0;
}

QString procNameForId(int id)
{
    switch (id) {
    case ProcExecuteSql: return QStringLiteral("sp_executesql");
    case ProcPrepare: return QStringLiteral("sp_prepare");
    case ProcExecute: return QStringLiteral("sp_execute");
    case ProcPrepExec: return QStringLiteral("sp_prepexec");
    case ProcUnprepare: return QStringLiteral("sp_unprepare");
    case ProcCursor: return QStringLiteral("sp_cursor");
    case ProcCursorOpen: return QStringLiteral("sp_cursoropen");
    case ProcCursorPrepare: return QStringLiteral("sp_cursorprepare");
    case ProcCursorExecute: return QStringLiteral("sp_cursorexecute");
    case ProcCursorPrepExec: return QStringLiteral("sp_cursorprepexec");
    case ProcCursorUnprepare: return QStringLiteral("sp_cursorunprepare");
    case ProcCursorFetch: return QStringLiteral("sp_cursorfetch");
    case ProcCursorOption: return QStringLiteral("sp_cursoroption");
    case ProcCursorClose: return QStringLiteral("sp_cursorclose");
    // Unknown ids appear as "sp_<id>" in error texts and debug logs.
    default: return QStringLiteral("sp_%1").arg(id);
    }
}

// A non-null int Value, used for handles, cursor ids and row counts that go back as output
// parameters.
Value intValue(qint64 v)
{
    Value out;
    out.type.type = SqlType::Int;
    out.isNull = false;
    out.data = qlonglong(v);
    return out;
}

// One "name:type[=NULL]" entry per parameter for debug logs. The type is the SqlType enum's
// number, and only names, types and nullness are printed, never the values.
QString describeParams(const QVector<Param> &params)
{
    QStringList parts;
    for (const Param &p : params)
        parts << QStringLiteral("%1:%2%3")
                     .arg(p.name)
                     .arg(int(p.value.type.type))
                     .arg(p.value.isNull ? QStringLiteral("=NULL") : QString());
    return parts.join(QLatin1Char(' '));
}

// The ODBC type catalogue (sp_datatype_info) that drivers query while
// connecting; answered here because it describes the wire, not the data.
bool datatypeInfo(const QString &sql, QVector<Item> *out)
{
    // Accepts an optional EXEC or EXECUTE, an optional sys. or dbo. schema, the _100 or _90
    // suffix, a data type number and an optional second number, and nothing else. For example,
    // "exec sp_datatype_info_100 93, @odbcver = 3" captures 93.
    static const QRegularExpression re(
        QStringLiteral(
            "^\\s*(?:exec(?:ute)?\\s+)?(?:(?:sys|dbo)\\.)?sp_datatype_info(?:_100|_90)?\\s+(?:@data_type\\s*=\\s*)?(-?\\d+)"
            "(?:\\s*,\\s*(?:@odbcver\\s*=\\s*)?\\d+)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return false;
    const int type = m.captured(1).toInt();
    struct Col {
        const char *name;
        SqlType type;
        int length;
    };
    static const Col cols[] = {
        {"TYPE_NAME", SqlType::NVarChar, 128},
        {"DATA_TYPE", SqlType::SmallInt, 0},
        {"PRECISION", SqlType::Int, 0},
        {"LITERAL_PREFIX", SqlType::VarChar, 32},
        {"LITERAL_SUFFIX", SqlType::VarChar, 32},
        {"CREATE_PARAMS", SqlType::VarChar, 32},
        {"NULLABLE", SqlType::SmallInt, 0},
        {"CASE_SENSITIVE", SqlType::SmallInt, 0},
        {"SEARCHABLE", SqlType::SmallInt, 0},
        {"UNSIGNED_ATTRIBUTE", SqlType::SmallInt, 0},
        {"MONEY", SqlType::SmallInt, 0},
        {"AUTO_INCREMENT", SqlType::SmallInt, 0},
        {"LOCAL_TYPE_NAME", SqlType::NVarChar, 128},
        {"MINIMUM_SCALE", SqlType::SmallInt, 0},
        {"MAXIMUM_SCALE", SqlType::SmallInt, 0},
        {"SQL_DATA_TYPE", SqlType::SmallInt, 0},
        {"SQL_DATETIME_SUB", SqlType::SmallInt, 0},
        {"NUM_PREC_RADIX", SqlType::Int, 0},
        {"INTERVAL_PRECISION", SqlType::SmallInt, 0},
        {"USERTYPE", SqlType::SmallInt, 0},
    };
    Item rs;
    rs.kind = Item::ResultSet;
    for (const Col &c : cols) {
        Column col;
        col.name = QString::fromLatin1(c.name);
        col.type.type = c.type;
        col.type.length = c.length;
        rs.columns << col;
    }
    // Only types 11, 93 and 0 get a row, and that row always describes datetime. Any other number
    // gets the columns with no row, and the DONE count is 0.
    if (type == 11 || type == 93 || type == 0) {
        // An invalid (default) QVariant becomes a NULL Value.
        auto v = [](const QVariant &d) {
            Value x;
            x.isNull = !d.isValid();
            x.data = d;
            return x;
        };
        const QVariant null;
        rs.rows << QVector<Value>{v(QStringLiteral("datetime")),
                                  v(qlonglong(type == 93 ? 93 : 11)),
                                  v(qlonglong(23)),
                                  v(QStringLiteral("'")),
                                  v(QStringLiteral("'")),
                                  v(null),
                                  v(qlonglong(1)),
                                  v(qlonglong(0)),
                                  v(qlonglong(3)),
                                  v(null),
                                  v(qlonglong(0)),
                                  v(null),
                                  v(QStringLiteral("datetime")),
                                  v(qlonglong(3)),
                                  v(qlonglong(3)),
                                  v(qlonglong(9)),
                                  v(qlonglong(3)),
                                  v(null),
                                  v(null),
                                  v(qlonglong(12))};
    }
    // The DONE count is the number of rows just built, 1 or 0.
    Item done;
    done.kind = Item::Done;
    done.hasCount = true;
    done.count = rs.rows.size();
    *out = {rs, done};
    return true;
}

// True for text that is one SELECT (or WITH ... SELECT) statement: what
// SQL Server can open a server cursor on.
bool isSingleSelect(const QString &sql)
{
    // Strip comments and string literals, then look at the words.
    QString text;
    // The copy keeps the words and drops all comment and literal content, so the checks below see
    // only SQL keywords.
    text.reserve(sql.size());
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // A line comment, including its newline, becomes one space so that the words on either
        // side stay apart.
        if (c == QLatin1Char('-') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < sql.size() && sql.at(i) != QLatin1Char('\n'))
                ++i;
            text.append(QLatin1Char(' '));
        } else if (c == QLatin1Char('/') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('*')) {
            // An unclosed block comment swallows the rest of the text. Otherwise i lands on the
            // closing '/', which the loop's ++i steps past.
            const int end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? int(sql.size()) : end + 1;
            text.append(QLatin1Char(' '));
        } else if (c == QLatin1Char('\'')) {
            // Inside a literal, a doubled quote is an escaped quote. The whole literal becomes ''
            // so that a keyword or ';' inside a string is not taken as SQL.
            ++i;
            while (i < sql.size()) {
                if (sql.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('\''))
                        ++i;
                    else
                        break;
                }
                ++i;
            }
            text.append(QStringLiteral("''"));
        } else {
            text.append(c);
        }
    }
    QString t = text.trimmed();
    // Trailing semicolons are allowed, so "SELECT 1;;" passes. Any ';' still inside means several
    // statements.
    while (t.endsWith(QLatin1Char(';')))
        t = t.left(t.size() - 1).trimmed();
    if (t.contains(QLatin1Char(';')))
        return false;
    static const QRegularExpression start(QStringLiteral("^(select|with)\\b"), QRegularExpression::CaseInsensitiveOption);
    // Any of these words anywhere in the text rules out a cursor, for example SELECT ... INTO or a
    // WITH that feeds an UPDATE.
    static const QRegularExpression other(
        QStringLiteral(
            "\\b(insert|update|delete|merge|exec|execute|declare|set|begin|commit|rollback|create|alter|drop|if|while|into)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return start.match(t).hasMatch() && !other.match(t).hasMatch();
}

} // namespace

TdsConnection::TdsConnection(TdsServer *server, QTcpSocket *socket, quint16 spid)
    : QObject(nullptr)
    , m_server(server)
    , m_socket(socket)
    , m_spid(spid)
{
    // As the socket's parent, the connection deletes it with itself.
    socket->setParent(this);
    // Answers go out at once: a client waits for each one before it asks again.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &TdsConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &TdsConnection::onDisconnected);
    qCDebug(lcWfmagTds) << "connection" << m_spid << "from" << socket->peerAddress().toString();
}

TdsConnection::~TdsConnection()
{
    // Destruction goes through shutdown, so open transactions are rolled back even when the
    // connection is deleted without a disconnect.
    shutdown();
}

void TdsConnection::shutdown()
{
    // The Closed check makes repeated calls harmless, from the destructor, onDisconnected or fail.
    if (m_state == Closed)
        return;
    m_state = Closed;
    if (m_session) {
        // Every open transaction is rolled back before the session is dropped, so nothing it held
        // stays in force for other sessions.
        m_session->rollbackAll();
        m_session.reset();
    }
    if (m_socket) {
        // The signals are detached before abort(), so abort's disconnected signal does not
        // re-enter onDisconnected.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void TdsConnection::onDisconnected()
{
    // A connection already closed by shutdown or refuseLogin has emitted, or will not emit,
    // finished from here; this keeps finished to a single emission per path.
    if (m_state == Closed)
        return;
    qCDebug(lcWfmagTds) << "connection" << m_spid << "closed";
    shutdown();
    emit finished();
}

void TdsConnection::fail(const QString &why)
{
    // Used for broken framing or protocol. The client gets no error token; the connection is
    // simply dropped.
    qCWarning(lcWfmagTds) << "connection" << m_spid << "dropped:" << why;
    shutdown();
    emit finished();
}

void TdsConnection::onReadyRead()
{
    if (!m_socket || m_state == Closed)
        return;
    // Bytes accumulate in m_in across readyRead signals. Each pass needs the 8-byte header, whose
    // big-endian length in bytes 2 and 3 counts the header itself. A partial packet stays in m_in
    // for the next signal.
    m_in.append(m_socket->readAll());
    while (m_in.size() >= 8 && m_state != Closed) {
        const quint8 type = quint8(m_in[0]);
        const quint8 status = quint8(m_in[1]);
        const int length = (quint8(m_in[2]) << 8) | quint8(m_in[3]);
        // A length below the header size could never advance the buffer, so the connection is
        // dropped.
        if (length < 8) {
            fail(QStringLiteral("bad packet length"));
            return;
        }
        if (m_in.size() < length)
            return;
        // Example: header length bytes 0x10 0x00 give a 4096-byte packet with 4088 payload bytes.
        const QByteArray body = m_in.mid(8, length - 8);
        m_in.remove(0, length);
        // All packets of one message share its type; only an attention packet may arrive in
        // between.
        if (!m_msgStarted) {
            m_msgType = type;
            m_msg.clear();
            m_msgStarted = true;
        } else if (type != m_msgType && type != Attention) {
            fail(QStringLiteral("packet of another message inside a message"));
            return;
        }
        if (type == Attention && m_msgType != Attention) {
            // An attention while a request is still being sent cancels it.
            m_msgStarted = false;
            // The partly received request is discarded with m_msg left to be cleared when the next
            // message starts.
            processMessage(Attention, {});
            continue;
        }
        m_msg.append(body);
        // A message over 64 MiB drops the connection instead of buffering more.
        if (m_msg.size() > 64 * 1024 * 1024) {
            fail(QStringLiteral("message too large"));
            return;
        }
        if (status & EndOfMessage) {
            m_msgStarted = false;
            // A message flagged to be ignored is discarded together with all its packets.
            if (status & IgnoreMessage)
                continue;
            const QByteArray msg = m_msg;
            m_msg.clear();
            // While a request is active, including a blocked one, new messages queue and run in
            // arrival order after it. Attention bypasses the queue so that it can cancel.
            if (m_requestActive && m_msgType != Attention)
                m_queue.append({m_msgType, msg});
            else
                processMessage(m_msgType, msg);
        }
    }
}

void TdsConnection::processMessage(quint8 type, const QByteArray &payload)
{
    try {
        switch (type) {
        case PreLogin:
            if (m_state != AwaitPreLogin)
                return fail(QStringLiteral("unexpected pre-login"));
            return handlePreLogin(payload);
        case Login7:
            if (m_state != AwaitPreLogin && m_state != AwaitLogin)
                return fail(QStringLiteral("unexpected login"));
            return handleLogin(payload);
        case Attention: {
            if (m_state != LoggedIn)
                return;
            // Cancelling forgets the remaining calls and the blocked registration with the server.
            // The next assignment also drops any tokens already written for them.
            if (m_requestActive) {
                qCDebug(lcWfmagTds) << "connection" << m_spid << "cancels its waiting request";
                m_server->removeBlocked(this);
                m_requestActive = false;
                m_blocked = false;
                m_calls.clear();
            }
            m_out = Writer();
            // The only answer to an attention is a DONE carrying the attention flag.
            writeDone(TokDone, DoneAttn, 0, 0);
            sendMessage(TabularResult, m_out.data);
            m_out = Writer();
            m_lastDoneAt = -1;
            // Queued messages then run one by one until one of them starts a request that stays
            // active, for example a blocked one.
            while (!m_requestActive && !m_queue.isEmpty() && m_state == LoggedIn) {
                const auto next = m_queue.takeFirst();
                processMessage(next.first, next.second);
            }
            return;
        }
        case SqlBatch:
        case Rpc:
        case TransactionManager: {
            // A request before login ends the connection rather than answering with an error.
            if (m_state != LoggedIn)
                return fail(QStringLiteral("request before login"));
            QVector<Call> calls;
            try {
                calls = type == SqlBatch ? parseBatch(payload)
                        : type == Rpc    ? parseRpc(payload)
                                         : parseTransactionManager(payload);
            } catch (const ProtocolError &e) {
                // The framing was intact, only the request's content was not:
                // answer with an error and keep the connection.
                m_out = Writer();
                // m_out and m_lastDoneAt are reset here, as startRequest would, so no token of an
                // earlier request leaks into this error answer.
                m_lastDoneAt = -1;
                writeMessage(8009, 1, 16,
                             QStringLiteral("The incoming tabular data stream (TDS) protocol stream is incorrect. %1")
                                 .arg(QString::fromUtf8(e.what())));
                writeDone(TokDone, DoneError, 0, 0);
                sendMessage(TabularResult, m_out.data);
                m_out = Writer();
                return;
            }
            // Parsing succeeded, so the calls run now.
            return startRequest(calls);
        }
        default: return fail(QStringLiteral("unsupported packet type %1").arg(type));
        }
    } catch (const ProtocolError &e) {
        // Any ProtocolError outside request parsing, for example in pre-login or login content,
        // ends the connection.
        fail(QString::fromUtf8(e.what()));
    }
}

void TdsConnection::sendMessage(quint8 type, const QByteArray &payload)
{
    if (!m_socket || m_state == Closed)
        return;
    // The payload is split into packets of at most m_packetSize bytes, header included. For
    // example, at 4096 a 10000-byte payload goes out as 4088, 4088 and 1824 payload bytes.
    const int chunk = m_packetSize - 8;
    int at = 0;
    quint8 packetId = 1;
    // do/while sends one header-only packet for an empty payload.
    do {
        const int n = qMin(chunk, int(payload.size()) - at);
        const bool last = at + n >= payload.size();
        QByteArray packet;
        packet.reserve(n + 8);
        packet.append(char(type));
        // Only the last packet carries EndOfMessage.
        packet.append(char(last ? EndOfMessage : 0));
        packet.append(char(((n + 8) >> 8) & 0xFF));
        packet.append(char((n + 8) & 0xFF));
        // The header carries the spid in bytes 4 and 5 (big-endian) and a packet id that counts
        // from 1 and wraps as a byte.
        packet.append(char(m_spid >> 8));
        packet.append(char(m_spid & 0xFF));
        packet.append(char(packetId++));
        packet.append('\0');
        packet.append(payload.constData() + at, n);
        m_socket->write(packet);
        at += n;
    } while (at < payload.size());
}

// --- pre-login and login ---

void TdsConnection::handlePreLogin(const QByteArray &payload)
{
    // The client's options are read only to check that the message is sane;
    // the answer is always the same: no encryption, no MARS.
    Reader r(payload);
    // The option table is walked up to the 0xFF terminator, at most 64 entries. Each entry is a
    // token byte plus two big-endian u16 values (offset, length), which are not used.
    for (int guard = 0; guard < 64; ++guard) {
        const quint8 token = r.u8();
        if (token == 0xFF)
            break;
        r.u16be();
        r.u16be();
    }
    struct Opt {
        quint8 token;
        QByteArray data;
    };
    const Opt opts[] = {
        {0x00, QByteArray("\x0F\x00\x07\xD0\x00\x00", 6)}, // version 15.0.2000
        {0x01, QByteArray(1, '\x02')},                     // ENCRYPT_NOT_SUP
        {0x02, QByteArray(1, '\x00')},                     // instance ok
        {0x03, QByteArray()},                              // thread id
        {0x04, QByteArray(1, '\x00')},                     // no MARS
    };
    const int count = int(sizeof(opts) / sizeof(opts[0]));
    Writer w;
    // The header table takes 5 bytes per option plus the terminator, so the first option's data
    // starts at 5 * 5 + 1 = 26. Each offset adds the previous data's length, giving 26, 32, 33, 34
    // and 34.
    int offset = count * 5 + 1;
    for (const Opt &o : opts) {
        w.u8(o.token);
        w.u16be(quint16(offset));
        w.u16be(quint16(o.data.size()));
        offset += int(o.data.size());
    }
    w.u8(0xFF);
    for (const Opt &o : opts)
        w.bytes(o.data);
    sendMessage(TabularResult, w.data);
    // After this, only a LOGIN7 is accepted; a second pre-login drops the connection.
    m_state = AwaitLogin;
}

void TdsConnection::handleLogin(const QByteArray &payload)
{
    Reader r(payload);
    const quint32 length = r.u32();
    // The declared length must cover at least the 94-byte fixed part and must not go past the
    // message.
    if (length < 94 || length > quint32(payload.size()))
        throw ProtocolError("bad LOGIN7 length");
    const quint32 clientVersion = r.u32();
    const quint32 packetSize = r.u32();
    r.skip(4 + 4 + 4); // client program version, process id, connection id
    r.skip(4);         // option flags 1-3, type flags
    r.skip(4 + 4);     // time zone, LCID
    auto field = [&](Reader &fr) {
        const quint16 off = fr.u16();
        const quint16 chars = fr.u16();
        return QPair<int, int>(off, chars);
    };
    // The offset/length pairs start at byte 36, two u16 values each. Lengths count UTF-16
    // characters, so text() takes chars * 2 bytes from the offset. The sixth pair is read and
    // ignored.
    Reader fr(payload, 36);
    const auto host = field(fr), user = field(fr), pass = field(fr), app = field(fr), server = field(fr);
    field(fr); // extension / unused
    const auto lib = field(fr), language = field(fr), database = field(fr);
    auto text = [&](QPair<int, int> f) -> QByteArray {
        if (f.second == 0)
            return {};
        // A field reaching past the message throws ProtocolError, which ends the connection.
        if (f.first < 0 || f.first + f.second * 2 > payload.size())
            throw ProtocolError("LOGIN7 field outside the message");
        return payload.mid(f.first, f.second * 2);
    };
    auto str = [&](QPair<int, int> f) {
        const QByteArray b = text(f);
        Reader br(b);
        return br.utf16(int(b.size() / 2));
    };
    Q_UNUSED(host);
    Q_UNUSED(app);
    Q_UNUSED(server);
    Q_UNUSED(lib);
    Q_UNUSED(language);
    const QString login = str(user);
    QByteArray pw = text(pass);
    // The password bytes are unscrambled as LOGIN7 encodes them: each byte is XORed with 0xA5 and
    // its two nibbles are then swapped. For example, 0xB3 becomes 0x16 and then 0x61.
    for (char &c : pw) {
        quint8 b = quint8(c) ^ 0xA5;
        c = char(((b << 4) & 0xF0) | ((b >> 4) & 0x0F));
    }
    const QString password = Reader(pw).utf16(int(pw.size() / 2));
    QString db = str(database);

    // A packet size of 0 means 4096; other sizes are clamped to 512..32767, so 65536 becomes
    // 32767.
    m_packetSize = packetSize == 0 ? 4096 : int(qBound<quint32>(512, packetSize, 32767));
    m_login = login;
    qCDebug(lcWfmagTds) << "connection" << m_spid << "login" << login << "database" << db;

    // The token formats used here are those of TDS 7.2 and later.
    if (clientVersion < 0x72000000u && clientVersion != 0) {
        // Clients older than TDS 7.2 get the same 18456 error as a wrong password.
        return refuseLogin({{18456, QStringLiteral("Login failed for user '%1'.").arg(login)}});
    }
    // The acknowledged version is the client's, capped at 0x74000004; a client that sends 0 gets
    // the cap.
    const quint32 version = qMin<quint32>(clientVersion == 0 ? 0x74000004u : clientVersion, 0x74000004u);
    if (!m_server->checkLogin(login, password))
        return refuseLogin({{18456, QStringLiteral("Login failed for user '%1'.").arg(login)}});
    // An empty database name falls back to the server's default database.
    if (db.isEmpty())
        db = m_server->defaultDatabase();
    Engine &engine = m_server->engine();
    if (!engine.hasDatabase(db)) {
        return refuseLogin(
            {{4060, QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(db)},
             {18456, QStringLiteral("Login failed for user '%1'.").arg(login)}});
    }
    // An engine exception while connecting counts as no session, and the login is refused with the
    // same 4060 and 18456 pair.
    try {
        m_session = engine.connect(db, login);
    } catch (const std::exception &) {
        m_session.reset();
    }
    if (!m_session) {
        return refuseLogin(
            {{4060, QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(db)},
             {18456, QStringLiteral("Login failed for user '%1'.").arg(login)}});
    }
    const QString current = m_session->database();

    // The login answer carries, in order: the database change (from master) with its info message,
    // the collation, the language with its message, LOGINACK, the packet size and a final DONE.
    m_out = Writer();
    Item env;
    env.kind = Item::EnvChange;
    env.envKind = Item::Database;
    env.newValue = current;
    env.oldValue = QStringLiteral("master");
    writeEnvChange(env);
    writeMessage(5701, 2, 0, QStringLiteral("Changed database context to '%1'.").arg(current));
    {
        // collation
        Writer t;
        // Collation change: a type byte, then the new value as 5 length-prefixed bytes from
        // serverCollation(), then an empty old value.
        t.u8(7);
        t.u8(5);
        t.bytes(serverCollation());
        t.u8(0);
        m_out.u8(TokEnvChange);
        m_out.u16(quint16(t.size()));
        m_out.bytes(t.data);
    }
    {
        Writer t;
        // Language change to us_english, with an empty old value.
        t.u8(2);
        t.bVarChar(QStringLiteral("us_english"));
        t.bVarChar(QString());
        m_out.u8(TokEnvChange);
        m_out.u16(quint16(t.size()));
        m_out.bytes(t.data);
    }
    writeMessage(5703, 1, 0, QStringLiteral("Changed language setting to us_english."));
    {
        Writer t;
        // LOGINACK carries the interface byte, the capped TDS version in big-endian byte order,
        // the server name and four version bytes.
        t.u8(1); // T-SQL interface
        t.u8(quint8(version >> 24));
        t.u8(quint8(version >> 16));
        t.u8(quint8(version >> 8));
        t.u8(quint8(version));
        t.bVarChar(QStringLiteral("Microsoft SQL Server"));
        t.u8(15);
        t.u8(0);
        t.u8(0x07);
        t.u8(0xD0);
        m_out.u8(TokLoginAck);
        m_out.u16(quint16(t.size()));
        m_out.bytes(t.data);
    }
    {
        Writer t;
        // The packet size goes out as both the new and the old value.
        t.u8(4);
        t.bVarChar(QString::number(m_packetSize));
        t.bVarChar(QString::number(m_packetSize));
        m_out.u8(TokEnvChange);
        m_out.u16(quint16(t.size()));
        m_out.bytes(t.data);
    }
    writeDone(TokDone, DoneFinal, 0, 0);
    // The answer still travels in packets of the size the client started with.
    const int negotiated = m_packetSize;
    // Only this answer uses 4096-byte packets. Later messages use the negotiated m_packetSize,
    // which is restored right after sending.
    m_packetSize = 4096;
    sendMessage(TabularResult, m_out.data);
    m_packetSize = negotiated;
    m_out = Writer();
    // From here, SQL batch, RPC and transaction-manager messages are accepted.
    m_state = LoggedIn;
}

void TdsConnection::refuseLogin(const QVector<QPair<int, QString>> &errors)
{
    qCDebug(lcWfmagTds) << "connection" << m_spid << "login refused:" << errors.last().second;
    m_out = Writer();
    for (const auto &e : errors)
        writeMessage(e.first, 1, e.first == 18456 ? 14 : 11, e.second);
    writeDone(TokDone, DoneError, 0, 0);
    const int negotiated = m_packetSize;
    m_packetSize = 4096;
    sendMessage(TabularResult, m_out.data);
    m_packetSize = negotiated;
    m_out = Writer();
    // The state becomes Closed and the signals are detached first, so the coming disconnect
    // neither runs shutdown's path in onDisconnected nor emits a second finished.
    m_state = Closed;
    if (m_socket) {
        m_socket->disconnect(this);
        // flush and disconnectFromHost, unlike shutdown's abort, let the error tokens reach the
        // client before the connection ends.
        m_socket->flush();
        m_socket->disconnectFromHost();
    }
    emit finished();
}

// --- request parsing ---

QVector<TdsConnection::Call> TdsConnection::parseBatch(const QByteArray &payload)
{
    Reader r(payload);
    // The ALL_HEADERS block is skipped. The rest is the UTF-16 batch text, so an odd byte count is
    // a protocol error, which is answered with error 8009.
    skipAllHeaders(r);
    if (r.remaining() % 2)
        throw ProtocolError("odd length of a UTF-16 batch");
    Call c;
    c.kind = Call::Batch;
    c.sql = r.utf16(r.remaining() / 2);
    return {c};
}

QVector<TdsConnection::Call> TdsConnection::parseRpc(const QByteArray &payload)
{
    Reader r(payload);
    skipAllHeaders(r);
    QVector<Call> calls;
    while (!r.atEnd()) {
        Call c;
        c.kind = Call::Rpc;
        // A name length of 0xFFFF means a numeric procedure id follows instead of a name.
        const quint16 nameLen = r.u16();
        if (nameLen == 0xFFFF)
            c.procId = r.u16();
        else
            c.procName = r.utf16(nameLen);
        // Known system procedure names map to the same ids, so a call by name and a call by id
        // take the same path in runRpc.
        if (c.procId == 0)
            c.procId = procIdForName(c.procName);
        c.rpcOptions = r.u16();
        // Parameters continue until the end or a 0xFF/0xFE byte, which separates this call from
        // the next one in the same message.
        while (!r.atEnd() && r.peek() != 0xFF && r.peek() != 0xFE) {
            RpcParam p;
            p.name = r.bVarChar();
            const quint8 status = r.u8();
            p.output = status & 0x01;
            const WireTypeInfo ti = readTypeInfo(r);
            p.value = readValue(r, ti);
            c.params.append(p);
        }
        if (!r.atEnd())
            r.u8(); // batch separator
        calls.append(c);
    }
    // A message with no call at all is answered with error 8009.
    if (calls.isEmpty())
        throw ProtocolError("empty RPC request");
    return calls;
}

QVector<TdsConnection::Call> TdsConnection::parseTransactionManager(const QByteArray &payload)
{
    Reader r(payload);
    skipAllHeaders(r);
    Call c;
    c.kind = Call::TransactionManager;
    // Only begin (5), commit (7) and rollback (8) read their payload. Other requests keep just the
    // number and get error 3906 in runTransactionManager.
    c.tmRequest = r.u16();
    switch (c.tmRequest) {
    case 5: // begin
        r.u8();
        r.bVarChar();
        break;
    case 7: // commit
    case 8: // rollback
        r.bVarChar();
        if (!r.atEnd()) {
            const quint8 flags = r.u8();
            // Bit 0 of the flags asks for a new transaction right after the commit or rollback.
            c.tmBeginNew = flags & 0x01;
        }
        break;
    default: break;
    }
    return {c};
}

// --- request execution ---

void TdsConnection::startRequest(QVector<Call> calls)
{
    // All per-request state is reset, including m_out, before the first call runs.
    m_calls = std::move(calls);
    m_nextCall = 0;
    m_requestActive = true;
    m_blocked = false;
    m_out = Writer();
    m_lastDoneAt = -1;
    runRequest();
}

void TdsConnection::retryBlockedRequest()
{
    // The server calls this after transactions change. It does nothing unless this connection is
    // waiting on a request.
    if (!m_requestActive || !m_blocked || m_state != LoggedIn)
        return;
    m_server->removeBlocked(this);
    m_blocked = false;
    // Execution resumes at m_nextCall: the blocked call runs again from its start, and the tokens
    // of the earlier calls stay in m_out.
    runRequest();
}

void TdsConnection::runRequest()
{
    // This is taken before the calls run, so the server is told only when this request ended the
    // session's last transaction, which may unblock other connections.
    const bool hadTransaction = m_session && m_session->transactionCount() > 0;
    while (m_nextCall < m_calls.size()) {
        const bool last = m_nextCall == m_calls.size() - 1;
        // false means the engine reported Blocked. The request parks, and the call is not counted
        // as done.
        if (!runCall(m_calls[m_nextCall], last)) {
            m_blocked = true;
            m_server->addBlocked(this);
            qCDebug(lcWfmagTds) << "connection" << m_spid << "waits for another session's transaction";
            return;
        }
        ++m_nextCall;
    }
    finishRequest();
    if (hadTransaction && m_session && m_session->transactionCount() == 0)
        m_server->transactionsChanged();
}

bool TdsConnection::runCall(const Call &call, bool last)
{
    // m_callFailed is per call. writeMessage sets it for severity above 10, and writeDone then
    // adds the error flag to the call's DONEPROC.
    m_callFailed = false;
    try {
        switch (call.kind) {
        case Call::Batch: return runBatch(call, last);
        case Call::Rpc: return runRpc(call, last);
        case Call::TransactionManager: return runTransactionManager(call, last);
        }
    } catch (const std::exception &e) {
        // An engine exception becomes an error message and a DONE with the error flag. The request
        // then goes on with the next call.
        writeMessage(50000, 1, 16, QStringLiteral("Internal error of the sandbox: %1").arg(QString::fromUtf8(e.what())));
        writeDone(call.kind == Call::Rpc ? TokDoneProc : TokDone, DoneMore | DoneError, 0, 0);
    }
    return true;
}

void TdsConnection::finishRequest()
{
    // If a DONE is the last thing written, its MORE bit is cleared in place; otherwise a final
    // DONE is appended. For example, a DONE written at offset 40 with m_out at 53 bytes is
    // patched.
    if (m_lastDoneAt >= 0 && m_lastDoneAt + kDoneTokenSize == m_out.size()) {
        // The last token ends the response: no MORE.
        const quint16 status = quint16(quint8(m_out.data[m_lastDoneAt + 1]) | (quint8(m_out.data[m_lastDoneAt + 2]) << 8));
        m_out.patchU16(m_lastDoneAt + 1, quint16(status & ~DoneMore));
    } else {
        writeDone(TokDone, DoneFinal, 0, 0);
    }
    sendMessage(TabularResult, m_out.data);
    m_out = Writer();
    m_lastDoneAt = -1;
    m_requestActive = false;
    m_calls.clear();
    // Requests that arrived meanwhile run now, in order.
    while (!m_requestActive && !m_queue.isEmpty() && m_state == LoggedIn) {
        const auto next = m_queue.takeFirst();
        processMessage(next.first, next.second);
    }
}

void TdsConnection::rememberShape(const QString &sql, const QVector<Item> &items)
{
    // The shape cache is emptied whole once it holds more than 500 statements. Statements without
    // a result set store an empty column list, which sp_prepare does not send.
    if (m_shapes.size() > 500)
        m_shapes.clear();
    QVector<Column> columns;
    for (const Item &i : items) {
        if (i.kind == Item::ResultSet) {
            columns = i.columns;
            break;
        }
    }
    m_shapes.insert(sql, columns);
}

void TdsConnection::keepPrepared(QMap<int, Prepared> &map, int handle, const Prepared &p)
{
    map.insert(handle, p);
    // Above 2000 entries, the lowest handles are dropped. They are the oldest, because handles
    // come from the increasing m_nextHandle.
    while (map.size() > 2000)
        map.erase(map.begin());
}

bool TdsConnection::isBlocked(const QVector<Item> &items)
{
    for (const Item &i : items)
        if (i.kind == Item::Blocked)
            return true;
    return false;
}

bool TdsConnection::runBatch(const Call &call, bool last)
{
    Q_UNUSED(last);
    qCDebug(lcWfmagTds).noquote() << "connection" << m_spid << "batch:" << call.sql;
    QVector<Item> items;
    // The sp_datatype_info catalogue query is answered here without reaching the engine.
    if (!datatypeInfo(call.sql, &items))
        items = m_session->execute(call.sql);
    // A blocked batch writes nothing, so a retry starts it again cleanly.
    if (isBlocked(items))
        return false;
    rememberShape(call.sql, items);
    // A batch's DONE tokens are DONE, not DONEINPROC, unless an item itself is marked inProc.
    writeItems(items, false, nullptr);
    return true;
}

QStringList TdsConnection::declaredNames(const QString &declaration)
{
    // "@P1 int,@P2 decimal(18,4),..." -> "@P1", "@P2", ...: the first word of
    // every part between commas outside parentheses.
    QStringList names;
    // Depth counting keeps commas inside type arguments. For example, "@a decimal(18,4), @b int"
    // gives "@a" and "@b". A name ends at the first ASCII whitespace, and empty parts are skipped.
    const QStringView text(declaration);
    auto flush = [&](qsizetype from, qsizetype to) {
        const QStringView part = text.mid(from, to - from).trimmed();
        if (part.isEmpty())
            return;
        qsizetype end = 0;
        auto space = [](QChar c) { return c.unicode() == ' ' || (c.unicode() >= '\t' && c.unicode() <= '\r'); };
        while (end < part.size() && !space(part.at(end)))
            ++end;
        names << part.left(end).toString();
    };
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        else if (ch == QLatin1Char(',') && depth <= 0) {
            flush(from, i);
            from = i + 1;
        }
    }
    flush(from, text.size());
    return names;
}

QVector<Param> TdsConnection::bindParams(const QVector<RpcParam> &values, const QStringList &declared)
{
    QVector<Param> out;
    // An unnamed value takes the declared name at the same position, or @P<n> past the
    // declarations; every name gets a leading '@'. For example, a third unnamed value with two
    // declared names becomes "@P3".
    for (int i = 0; i < values.size(); ++i) {
        Param p;
        p.name = values[i].name;
        if (p.name.isEmpty())
            p.name = i < declared.size() ? declared[i] : QStringLiteral("@P%1").arg(i + 1);
        if (!p.name.startsWith(QLatin1Char('@')))
            p.name.prepend(QLatin1Char('@'));
        p.value = values[i].value;
        p.output = values[i].output;
        out.append(p);
    }
    return out;
}

bool TdsConnection::runRpc(const Call &call, bool last)
{
    // The parameter list is built only when debug logging is on.
    if (lcWfmagTds().isDebugEnabled()) {
        QStringList ps;
        for (const RpcParam &p : call.params)
            ps << QStringLiteral("%1%2:%3%4")
                      .arg(p.name, p.output ? QStringLiteral(" OUT") : QString())
                      .arg(int(p.value.type.type))
                      .arg(p.value.isNull ? QStringLiteral("=NULL") : QString());
        qCDebug(lcWfmagTds).noquote() << "connection" << m_spid << "rpc"
                                      << (call.procName.isEmpty() ? procNameForId(call.procId) : call.procName) << "options"
                                      << call.rpcOptions << "params" << ps.join(QStringLiteral(", "));
    }
    // Each call's closing DONEPROC carries MORE unless it is the request's last call.
    const quint16 more = last ? 0 : DoneMore;
    // Returning true means the call was handled, not blocked, so the request goes on with the next
    // call.
    auto procError = [&](int number, const QString &text) {
        writeMessage(number, 1, 16, text, procNameForId(call.procId));
        writeDone(TokDoneProc, quint16(more | DoneError), 0, 0);
        return true;
    };
    // A missing or NULL parameter reads as an empty string.
    auto stringParam = [&](int i) -> QString {
        if (i >= call.params.size() || call.params[i].value.isNull)
            return {};
        return call.params[i].value.data.toString();
    };
    auto finishProc = [&](int returnStatus, const QVector<QPair<int, RpcParam>> &outputs) {
        writeReturnStatus(returnStatus);
        for (const auto &o : outputs)
            writeReturnValue(o.first, o.second.name, o.second.value);
        writeDone(TokDoneProc, more, 0, 0);
        return true;
    };

    // All cursor procedures have ids in this range and are handled separately.
    if (call.procId >= ProcCursor && call.procId <= ProcCursorClose)
        return runCursorRpc(call, last);

    switch (call.procId) {
    case ProcExecuteSql: {
        // Parameters are the statement, the @params declaration and then the values. Unnamed
        // values take their names from the declaration.
        if (call.params.isEmpty())
            return procError(
                201,
                QStringLiteral("Procedure or function 'sp_executesql' expects parameter '@statement', which was not supplied."));
        const QString sql = stringParam(0);
        const QStringList names = call.params.size() > 1 ? declaredNames(stringParam(1)) : QStringList();
        const QVector<Param> params = bindParams(call.params.mid(2), names);
        qCDebug(lcWfmagTds).noquote() << "connection" << m_spid << "sp_executesql:" << sql << "|" << describeParams(params);
        const QVector<Item> items = m_session->execute(sql, params);
        if (isBlocked(items))
            return false;
        rememberShape(sql, items);
        writeItems(items, true, nullptr);
        return finishProc(0, {});
    }
    case ProcPrepare:
    case ProcPrepExec: {
        // Both procedures take @handle OUT, @params and @stmt in that order, and sp_prepexec's
        // values follow from position 3.
        if (call.params.size() < 3)
            return procError(201, QStringLiteral("Procedure or function '%1' expects parameter '@stmt', which was not supplied.")
                                      .arg(procNameForId(call.procId)));
        Prepared prep;
        prep.sql = stringParam(2);
        prep.paramNames = declaredNames(stringParam(1));
        RpcParam handle = call.params[0];
        if (call.procId == ProcPrepare) {
            qCDebug(lcWfmagTds).noquote() << "connection" << m_spid << "sp_prepare:" << prep.sql;
            // sp_prepare stores only the text; nothing runs.
            const int h = m_nextHandle++;
            keepPrepared(m_prepared, h, prep);
            handle.value = intValue(h);
            // The result's description, as SQL Server gives it without running
            // the statement; known here from the statement's last run.
            const auto shape = m_shapes.constFind(prep.sql);
            // Column metadata goes out only if the same text has already run with a result set on
            // this connection.
            if (shape != m_shapes.constEnd() && !shape->isEmpty())
                writeColMetadata(*shape);
            return finishProc(0, {{0, handle}});
        }
        const QVector<Param> params = bindParams(call.params.mid(3), prep.paramNames);
        qCDebug(lcWfmagTds).noquote() << "connection" << m_spid << "sp_prepexec:" << prep.sql << "|" << describeParams(params);
        const QVector<Item> items = m_session->execute(prep.sql, params);
        if (isBlocked(items))
            return false;
        rememberShape(prep.sql, items);
        // The handle is taken only after a run that did not block, so a blocked sp_prepexec that
        // is retried does not use up a handle.
        const int h = m_nextHandle++;
        keepPrepared(m_prepared, h, prep);
        handle.value = intValue(h);
        writeItems(items, true, nullptr);
        return finishProc(0, {{0, handle}});
    }
    case ProcExecute: {
        if (call.params.isEmpty() || call.params[0].value.isNull)
            return procError(
                201, QStringLiteral("Procedure or function 'sp_execute' expects parameter '@handle', which was not supplied."));
        // The handle is looked up only among the plain prepared statements; cursor-prepared
        // handles live in m_cursorPrepared.
        const int h = int(call.params[0].value.data.toLongLong());
        auto it = m_prepared.constFind(h);
        if (it == m_prepared.constEnd())
            return procError(8179, QStringLiteral("Could not find prepared statement with handle %1.").arg(h));
        const QVector<Param> params = bindParams(call.params.mid(1), it->paramNames);
        qCDebug(lcWfmagTds).noquote() << "connection" << m_spid << "sp_execute" << h << ":" << it->sql << "|"
                                      << describeParams(params);
        const QVector<Item> items = m_session->execute(it->sql, params);
        if (isBlocked(items))
            return false;
        rememberShape(it->sql, items);
        writeItems(items, true, nullptr);
        return finishProc(0, {});
    }
    case ProcUnprepare: {
        // Unprepare ignores an unknown or NULL handle and still returns status 0.
        if (!call.params.isEmpty() && !call.params[0].value.isNull)
            m_prepared.remove(int(call.params[0].value.data.toLongLong()));
        return finishProc(0, {});
    }
    default: break;
    }
    // An unrecognised numeric id has no name to pass to the engine.
    if (call.procName.isEmpty())
        return procError(2812, QStringLiteral("Could not find stored procedure 'sp_%1'.").arg(call.procId));

    // Other names go to the engine as stored procedures. Unnamed parameters keep an empty name
    // here instead of a positional one.
    QVector<Param> params;
    for (const RpcParam &p : call.params) {
        Param q;
        q.name = p.name;
        if (!q.name.isEmpty() && !q.name.startsWith(QLatin1Char('@')))
            q.name.prepend(QLatin1Char('@'));
        q.value = p.value;
        q.output = p.output;
        params.append(q);
    }
    qCDebug(lcWfmagTds).noquote() << "connection" << m_spid << "rpc" << call.procName << "|" << describeParams(params);
    const QVector<Item> items = m_session->callProcedure(call.procName, params);
    if (isBlocked(items))
        return false;
    // The RPC parameters are passed along so that writeItems can give each ReturnValue the ordinal
    // of the parameter with the same name.
    writeItems(items, true, &call.params);
    writeDone(TokDoneProc, more, 0, 0);
    return true;
}

bool TdsConnection::executeForCursor(const QString &sql, const QVector<Param> &params, int *cursorId, int *rowCount)
{
    qCDebug(lcWfmagTds).noquote() << "connection" << m_spid << "cursor on:" << sql << "|" << describeParams(params);
    const QVector<Item> items = m_session->execute(sql, params);
    if (isBlocked(items))
        return false;
    rememberShape(sql, items);
    // As in SQL Server, a cursor stands for a single SELECT statement; a batch
    // of several statements, or a statement of another kind, runs directly.
    int resultSets = 0;
    int statements = 0;
    for (const Item &i : items) {
        if (i.kind == Item::ResultSet)
            ++resultSets;
        else if (i.kind == Item::Done)
            ++statements;
    }
    *cursorId = 0;
    *rowCount = -1;
    if (resultSets != 1 || statements > 1 || !isSingleSelect(sql)) {
        // As SQL Server does for statements that cannot be a cursor: run
        // directly and hand back whatever they produce (a statement that
        // failed reports only its error).
        bool failed = false;
        for (const Item &i : items)
            if (i.kind == Item::Message && i.severity > 10)
                failed = true;
        if (!failed)
            writeMessage(16954, 1, 10, QStringLiteral("Executing SQL directly; no cursor."));
        writeItems(items, true, nullptr);
        return true;
    }
    // Only messages and env changes go out now, with the column metadata. The rows stay in the
    // cursor for sp_cursorfetch.
    Cursor cursor;
    for (const Item &i : items) {
        if (i.kind == Item::ResultSet) {
            cursor.columns = i.columns;
            cursor.rows = i.rows;
        } else if (i.kind == Item::Message || i.kind == Item::EnvChange) {
            writeItems({i}, true, nullptr);
        }
    }
    writeColMetadata(cursor.columns);
    *rowCount = int(cursor.rows.size());
    *cursorId = m_nextCursor++;
    m_cursors.insert(*cursorId, cursor);
    return true;
}

bool TdsConnection::runCursorRpc(const Call &call, bool last)
{
    const quint16 more = last ? 0 : DoneMore;
    const QVector<RpcParam> &ps = call.params;
    // str and intAt treat a missing or NULL parameter as empty or as the given default.
    auto str = [&](int i) -> QString { return i < ps.size() && !ps[i].value.isNull ? ps[i].value.data.toString() : QString(); };
    auto intAt = [&](int i, int def) -> int {
        return i < ps.size() && !ps[i].value.isNull ? int(ps[i].value.data.toLongLong()) : def;
    };
    auto withValue = [&](int i, int v) {
        RpcParam p = i < ps.size() ? ps[i] : RpcParam();
        p.value = intValue(v);
        return QPair<int, RpcParam>(i, p);
    };
    // echo sends back the client's own value, or 0 if absent, for options the server does not
    // change.
    auto echo = [&](int i) { return withValue(i, intAt(i, 0)); };
    auto error = [&](int number, const QString &text) {
        writeMessage(number, 1, 16, text, procNameForId(call.procId));
        writeDone(TokDoneProc, quint16(more | DoneError), 0, 0);
        return true;
    };
    // Output values go back only for parameters the client marked as output.
    auto finish = [&](const QVector<QPair<int, RpcParam>> &outputs) {
        writeReturnStatus(0);
        for (const auto &o : outputs)
            if (o.first < ps.size() && ps[o.first].output)
                writeReturnValue(o.first, o.second.name, o.second.value);
        writeDone(TokDoneProc, more, 0, 0);
        return true;
    };

    switch (call.procId) {
    case ProcCursorOpen: {
        // @cursor OUT, @stmt, @scrollopt OUT, @ccopt OUT, @rowcount OUT [, @paramdef, values...]
        if (ps.size() < 2)
            return error(
                201, QStringLiteral("Procedure or function 'sp_cursoropen' expects parameter '@stmt', which was not supplied."));
        // Values from position 6 bind to the names from the @paramdef at position 5.
        const QVector<Param> params = bindParams(ps.mid(6), ps.size() > 5 ? declaredNames(str(5)) : QStringList());
        int id = 0, rows = 0;
        if (!executeForCursor(str(1), params, &id, &rows))
            return false;
        return finish({withValue(0, id), echo(2), echo(3), withValue(4, rows)});
    }
    case ProcCursorPrepare: {
        // @prep_handle OUT, @params, @stmt, @options, @scrollopt OUT, @ccopt OUT
        if (ps.size() < 3)
            return error(201, QStringLiteral(
                                  "Procedure or function 'sp_cursorprepare' expects parameter '@stmt', which was not supplied."));
        const int h = m_nextHandle++;
        // sp_cursorprepare stores the statement without running it or sending metadata.
        keepPrepared(m_cursorPrepared, h, Prepared{str(2), declaredNames(str(1))});
        return finish({withValue(0, h), echo(4), echo(5)});
    }
    case ProcCursorExecute: {
        // @prep_handle, @cursor OUT, @scrollopt OUT, @ccopt OUT, @rowcount OUT, values...
        auto it = m_cursorPrepared.constFind(intAt(0, 0));
        if (it == m_cursorPrepared.constEnd())
            return error(8179, QStringLiteral("Could not find prepared statement with handle %1.").arg(intAt(0, 0)));
        int id = 0, rows = 0;
        // Values from position 5 bind to the names declared when the statement was prepared.
        if (!executeForCursor(it->sql, bindParams(ps.mid(5), it->paramNames), &id, &rows))
            return false;
        return finish({withValue(1, id), echo(2), echo(3), withValue(4, rows)});
    }
    case ProcCursorPrepExec: {
        // @prep_handle OUT, @cursor OUT, @params, @stmt, @scrollopt OUT, @ccopt OUT, @rowcount OUT, values...
        if (ps.size() < 4)
            return error(
                201,
                QStringLiteral("Procedure or function 'sp_cursorprepexec' expects parameter '@stmt', which was not supplied."));
        const Prepared prep{str(3), declaredNames(str(2))};
        int id = 0, rows = 0;
        if (!executeForCursor(prep.sql, bindParams(ps.mid(7), prep.paramNames), &id, &rows))
            return false;
        // The handle is taken only after a run that did not block, as in sp_prepexec.
        const int h = m_nextHandle++;
        keepPrepared(m_cursorPrepared, h, prep);
        return finish({withValue(0, h), withValue(1, id), echo(4), echo(5), withValue(6, rows)});
    }
    // Closing or unpreparing an unknown id is silent and still returns status 0.
    case ProcCursorUnprepare: m_cursorPrepared.remove(intAt(0, 0)); return finish({});
    case ProcCursorOption: return finish({});
    case ProcCursorClose: m_cursors.remove(intAt(0, 0)); return finish({});
    case ProcCursorFetch: {
        // @cursor, @fetchtype, @rownum, @nrows
        auto it = m_cursors.find(intAt(0, 0));
        if (it == m_cursors.end())
            return error(16945, QStringLiteral("The cursor was not declared."));
        // c.start is the first row of the current block (-1 before the first row) and c.count is
        // the block's size.
        Cursor &c = *it;
        const int total = int(c.rows.size());
        // Defaults: fetch type 2, rownum 0 and at least 1 row.
        const int type = intAt(1, 2);
        const int rownum = intAt(2, 0);
        const int nrows = qMax(1, intAt(3, 1));
        // Type 0x80 returns only the position (1-based, 0 before the first row) and the total row
        // count, in parameters 2 and 3.
        if (type == 0x80) { // INFO: position and size
            return finish({withValue(2, c.start < 0 ? 0 : c.start + 1), withValue(3, total)});
        }
        int start;
        // Type 1 starts at row 0. Type 2 starts after the current block. Type 4 starts nrows
        // before the current start, and 8 covers the last nrows. Type 0x10 counts rownum from 1,
        // or from the end when it is not positive. Type 0x20 moves by rownum from the current
        // start, and 0x40 repeats the block. For example, 10 rows with a block at 4 of size 3 and
        // type 2 give start 7.
        switch (type & 0xFF) {
        case 0x01: start = 0; break;
        case 0x02:
            start = c.start < 0 ? 0 : c.start + c.count;
            if (c.start >= total)
                start = total;
            break;
        case 0x04: start = (c.start < 0 ? 0 : c.start) - nrows; break;
        case 0x08: start = total - nrows; break;
        case 0x10: start = rownum > 0 ? rownum - 1 : total + rownum; break;
        case 0x20: start = (c.start < 0 ? -1 : c.start) + rownum; break;
        case 0x40: start = c.start; break;
        default: return error(16902, QStringLiteral("sp_cursorfetch: The value of the parameter 'fetchtype' is invalid."));
        }
        // A block ending at or before row 0 puts the cursor before the first row with no rows,
        // except for type 8. Otherwise start is clamped to 0..total and the count to the rows
        // left. For example, 10 rows, start 8 and nrows 5 give rows 8 and 9.
        if (start + nrows <= 0 && type != 0x08) {
            c.start = -1;
            c.count = 0;
        } else {
            start = qMax(0, start);
            c.start = qMin(start, total);
            c.count = qMax(0, qMin(total, c.start + nrows) - c.start);
        }
        // With bit 0x02 of the RPC options set, COLMETADATA carries the count 0xFFFF and no column
        // descriptions.
        if (call.rpcOptions & 0x02) {
            m_out.u8(TokColMetadata);
            m_out.u16(0xFFFF);
        } else {
            writeColMetadata(c.columns);
        }
        for (int r = c.start; r >= 0 && r < c.start + c.count; ++r) {
            m_out.u8(TokRow);
            for (int col = 0; col < c.columns.size(); ++col) {
                // Short rows are padded with NULLs, and each value is encoded with its column's
                // type.
                Value v = col < c.rows[r].size() ? c.rows[r][col] : Value();
                v.type = c.columns[col].type;
                writeValue(m_out, v);
            }
        }
        // A DONEINPROC reports the fetched count as a SELECT before the closing DONEPROC.
        writeDone(TokDoneInProc, DoneMore | DoneCount, kCmdSelect, c.count);
        return finish({});
    }
    default: return error(16999, QStringLiteral("This cursor operation is not supported by the server."));
    }
}

bool TdsConnection::runTransactionManager(const Call &call, bool last)
{
    Q_UNUSED(last);
    qCDebug(lcWfmagTds) << "connection" << m_spid << "transaction request" << call.tmRequest << "begin new" << call.tmBeginNew;
    QVector<Item> items;
    // Transaction requests become T-SQL on the session, so the engine's transaction count and env
    // changes come from the same path as a batch.
    auto run = [&](const QString &sql) {
        const QVector<Item> got = m_session->execute(sql);
        for (const Item &i : got)
            items.append(i);
    };
    switch (call.tmRequest) {
    case 5: run(QStringLiteral("BEGIN TRANSACTION")); break;
    case 7:
    case 8:
        // A commit or rollback with no open transaction is skipped rather than raised as an error.
        // A new transaction then starts if one was asked for.
        if (m_session->transactionCount() > 0)
            run(call.tmRequest == 7 ? QStringLiteral("COMMIT TRANSACTION") : QStringLiteral("ROLLBACK TRANSACTION"));
        if (call.tmBeginNew)
            run(QStringLiteral("BEGIN TRANSACTION"));
        break;
    // An unsupported request gets error 3906 and no DONE here; finishRequest adds the final one.
    default: writeMessage(3906, 1, 16, QStringLiteral("This transaction request is not supported by the server.")); return true;
    }
    if (isBlocked(items))
        return false;
    // Only messages and env changes reach the client. The statements' DONE tokens are dropped, so
    // finishRequest appends the final DONE.
    QVector<Item> kept;
    for (const Item &i : items)
        if (i.kind == Item::Message || i.kind == Item::EnvChange)
            kept.append(i);
    writeItems(kept, false, nullptr);
    return true;
}

// --- tokens ---

void TdsConnection::writeItems(const QVector<Item> &items, bool inProc, const QVector<RpcParam> *rpcParams)
{
    // afterResultSet marks the next DONE as closing a SELECT (kCmdSelect) and is cleared by it.
    bool afterResultSet = false;
    for (const Item &item : items) {
        switch (item.kind) {
        case Item::ResultSet: {
            // A result set with no columns is skipped entirely, rows included.
            if (item.columns.isEmpty())
                break; // SQL Server has no result sets without columns; clients choke on them
            writeColMetadata(item.columns);
            for (const auto &row : item.rows) {
                m_out.u8(TokRow);
                for (int c = 0; c < item.columns.size(); ++c) {
                    // Short rows are padded with NULLs, and each value takes its column's type for
                    // encoding.
                    Value v = c < row.size() ? row[c] : Value();
                    v.type = item.columns[c].type;
                    writeValue(m_out, v);
                }
            }
            afterResultSet = true;
            break;
        }
        case Item::Done: {
            // MORE is always set here; finishRequest clears it on the response's last DONE.
            quint16 status = DoneMore;
            if (item.hasCount)
                status |= DoneCount;
            if (item.error)
                status |= DoneError;
            // RPC calls (inProc) or items marked inProc get DONEINPROC; batch statements get DONE.
            writeDone(inProc || item.inProc ? TokDoneInProc : TokDone, status, afterResultSet ? kCmdSelect : 0,
                      item.hasCount ? item.count : 0);
            afterResultSet = false;
            break;
        }
        case Item::Message: writeMessage(item.number, item.state, item.severity, item.text, item.procName, item.line); break;
        case Item::ReturnStatus: writeReturnStatus(item.returnStatus); break;
        case Item::ReturnValue: {
            // The ordinal is the position of the RPC parameter whose name matches, ignoring case
            // and a missing '@'. It stays 0 when nothing matches or outside an RPC.
            int ordinal = 0;
            if (rpcParams) {
                for (int i = 0; i < rpcParams->size(); ++i) {
                    QString n = rpcParams->at(i).name;
                    if (!n.startsWith(QLatin1Char('@')))
                        n.prepend(QLatin1Char('@'));
                    if (n.compare(item.output.name, Qt::CaseInsensitive) == 0) {
                        ordinal = i;
                        break;
                    }
                }
            }
            writeReturnValue(ordinal, item.output.name, item.output.value);
            break;
        }
        case Item::EnvChange: writeEnvChange(item); break;
        case Item::Blocked: break;
        }
    }
}

void TdsConnection::writeMessage(int number, int state, int severity, const QString &text, const QString &proc, int line)
{
    Writer t;
    t.u32(quint32(number));
    t.u8(quint8(state));
    t.u8(quint8(severity));
    t.usVarChar(text);
    t.bVarChar(m_server->serverName());
    t.bVarChar(proc);
    t.u32(quint32(line));
    // Severity above 10 writes an ERROR token and marks the current call failed; 10 or below
    // writes INFO.
    if (severity > 10)
        m_callFailed = true;
    m_out.u8(severity > 10 ? TokError : TokInfo);
    m_out.u16(quint16(t.size()));
    m_out.bytes(t.data);
}

void TdsConnection::writeDone(quint8 token, quint16 status, quint16 curCmd, qint64 count)
{
    // Every DONE written inside a transaction carries the in-transaction flag, except the
    // attention acknowledgement.
    if (m_session && m_session->transactionCount() > 0 && !(status & DoneAttn))
        status |= DoneInXact;
    // A procedure call that raised an error says so in its closing DONEPROC.
    if (token == TokDoneProc && m_callFailed)
        status |= DoneError;
    // The offset lets finishRequest find and patch the last DONE's status.
    m_lastDoneAt = m_out.size();
    m_out.u8(token);
    m_out.u16(status);
    m_out.u16(curCmd);
    m_out.u64(quint64(count));
}

void TdsConnection::writeEnvChange(const Item &item)
{
    Writer t;
    t.u8(quint8(item.envKind));
    // A transaction descriptor is the id as 8 bytes.
    auto descriptor = [](quint64 id) {
        Writer d;
        d.u64(id);
        return d.data;
    };
    switch (item.envKind) {
    case Item::Database:
        t.bVarChar(item.newValue);
        t.bVarChar(item.oldValue);
        break;
    case Item::BeginTransaction:
        // Each begin takes a new id from the counter as the new value. Commit and rollback report
        // the current id as the old value and then clear it.
        m_transactionId = m_nextTransactionId++;
        t.u8(8);
        t.bytes(descriptor(m_transactionId));
        t.u8(0);
        break;
    case Item::CommitTransaction:
    case Item::RollbackTransaction:
        t.u8(0);
        t.u8(8);
        t.bytes(descriptor(m_transactionId));
        m_transactionId = 0;
        break;
    }
    m_out.u8(TokEnvChange);
    m_out.u16(quint16(t.size()));
    m_out.bytes(t.data);
}

void TdsConnection::writeReturnValue(int ordinal, const QString &name, const Value &value)
{
    m_out.u8(TokReturnValue);
    m_out.u16(quint16(ordinal));
    m_out.bVarChar(name);
    // Status byte 0x01, user type 0 and flags 0x0001 precede the type info. The value's own type
    // is used for both the type info and the data.
    m_out.u8(0x01);
    m_out.u32(0);      // user type
    m_out.u16(0x0001); // nullable
    writeTypeInfo(m_out, value.type, false);
    writeValue(m_out, value);
}

void TdsConnection::writeReturnStatus(int status)
{
    // The status is sent as an unsigned 32-bit value; negative statuses keep their
    // two's-complement bits.
    m_out.u8(TokReturnStatus);
    m_out.u32(quint32(status));
}

void TdsConnection::writeColMetadata(const QVector<Column> &columns)
{
    m_out.u8(TokColMetadata);
    m_out.u16(quint16(columns.size()));
    for (const Column &c : columns) {
        // For each column: user type 0, flags that differ only in the nullable bit, the type info
        // and then the name.
        m_out.u32(0);
        m_out.u16(c.nullable ? 0x0009 : 0x0008);
        writeTypeInfo(m_out, c.type, true);
        m_out.bVarChar(c.name);
    }
}

} // namespace wfmag
