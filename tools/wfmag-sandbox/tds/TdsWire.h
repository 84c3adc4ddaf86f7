#pragma once

// TDS 7.4 wire format: packet and token constants, a little-endian writer and a
// bounds-checked reader, and the conversion between engine Values and the TDS
// type/value encodings.

#include "tools/wfmag-sandbox/engine/SqlEngine.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace wfmag::tds {

enum PacketType : quint8 {
    SqlBatch = 1,
    Rpc = 3,
    TabularResult = 4,
    Attention = 6,
    TransactionManager = 14,
    Login7 = 16,
    PreLogin = 18,
};

enum PacketStatus : quint8 { EndOfMessage = 0x01, IgnoreMessage = 0x02, ResetConnection = 0x08, ResetConnectionSkipTran = 0x10 };

enum Token : quint8 {
    TokReturnStatus = 0x79,
    TokColMetadata = 0x81,
    TokError = 0xAA,
    TokInfo = 0xAB,
    TokReturnValue = 0xAC,
    TokLoginAck = 0xAD,
    TokRow = 0xD1,
    TokEnvChange = 0xE3,
    TokDone = 0xFD,
    TokDoneProc = 0xFE,
    TokDoneInProc = 0xFF,
};

enum DoneStatus : quint16 {
    DoneFinal = 0,
    DoneMore = 0x1,
    DoneError = 0x2,
    DoneInXact = 0x4,
    DoneCount = 0x10,
    DoneAttn = 0x20,
    DoneSrvError = 0x100
};

enum WireType : quint8 {
    TNull = 0x1F,
    TImage = 0x22,
    TText = 0x23,
    TGuid = 0x24,
    TIntN = 0x26,
    TDateN = 0x28,
    TTimeN = 0x29,
    TDateTime2N = 0x2A,
    TDateTimeOffsetN = 0x2B,
    TInt1 = 0x30,
    TBit = 0x32,
    TInt2 = 0x34,
    TInt4 = 0x38,
    TDateTim4 = 0x3A,
    TFlt4 = 0x3B,
    TMoney = 0x3C,
    TDateTime = 0x3D,
    TFlt8 = 0x3E,
    TNText = 0x63,
    TBitN = 0x68,
    TDecimalN = 0x6A,
    TNumericN = 0x6C,
    TFltN = 0x6D,
    TMoneyN = 0x6E,
    TDateTimN = 0x6F,
    TMoney4 = 0x7A,
    TInt8 = 0x7F,
    TBigVarBin = 0xA5,
    TBigVarChr = 0xA7,
    TBigBinary = 0xAD,
    TBigChar = 0xAF,
    TNVarChar = 0xE7,
    TNChar = 0xEF,
};

// Thrown by Reader on truncated or malformed input; the connection answers it
// with an error and goes on (or closes when the stream is no longer in step).
struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The collation the sandbox serves: Polish_CI_AS (LCID 0x0415, code page 1250).
QByteArray serverCollation();

class Writer
{
public:
    QByteArray data;

    void u8(quint8 v) { data.append(char(v)); }
    void u16(quint16 v);
    void u32(quint32 v);
    void u64(quint64 v);
    void u16be(quint16 v);
    void utf16(const QString &s);
    void bVarChar(const QString &s);  // 1-byte length in characters
    void usVarChar(const QString &s); // 2-byte length in characters
    void bytes(const QByteArray &b) { data.append(b); }
    int size() const { return int(data.size()); }
    void patchU16(int at, quint16 v);
};

class Reader
{
public:
    explicit Reader(const QByteArray &d, int pos = 0)
        : m_data(d)
        , m_pos(pos)
    {
    }

    quint8 u8();
    quint16 u16();
    quint32 u32();
    quint64 u64();
    quint16 u16be();
    QByteArray bytes(int n);
    QString utf16(int chars);
    QString bVarChar() { return utf16(u8()); }
    QString usVarChar() { return utf16(u16()); }
    void skip(int n) { bytes(n); }
    int pos() const { return m_pos; }
    int remaining() const { return int(m_data.size()) - m_pos; }
    bool atEnd() const { return remaining() <= 0; }
    quint8 peek() const { return atEnd() ? 0 : quint8(m_data[m_pos]); }

private:
    const QByteArray &m_data;
    int m_pos;
};

// Skips the ALL_HEADERS block at the start of a batch, RPC or transaction
// manager request.
void skipAllHeaders(Reader &r);

// TYPE_INFO of a column, parameter or return value, as SQL Server describes it.
void writeTypeInfo(Writer &w, const TypeInfo &t, bool withTableName);
// TYPE_VARBYTE: the value in the encoding its TYPE_INFO announced.
void writeValue(Writer &w, const Value &v);

// A parameter's or return value's TYPE_INFO as read from the wire.
struct WireTypeInfo {
    quint8 type = 0;
    quint32 maxLength = 0;
    quint8 precision = 0;
    quint8 scale = 0;
    QByteArray collation;
    bool plp = false;
};

WireTypeInfo readTypeInfo(Reader &r);
// Reads the value that follows a TYPE_INFO (parameter encoding: text, ntext
// and image without text pointers) and converts it to an engine Value.
Value readValue(Reader &r, const WireTypeInfo &t);

// Conversions shared with tests and diagnostics.
QByteArray encodeCp1250(const QString &s);
QString decodeWithCollation(const QByteArray &bytes, const QByteArray &collation);

} // namespace wfmag::tds
