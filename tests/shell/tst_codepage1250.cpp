// Code page 1250 without QTextCodec: the converter of our own against the
// system's reference (QTextCodec's windows-1250 where Core5Compat exists, the
// Win32 conversion on Windows), and the ANSI conversion of Platform built on it.
#include <QtTest>

#include "core/shell/CodePage1250.h"
#include "core/shell/Platform.h"

#if defined(OLNK5_HAVE_CORE5COMPAT)
#include <QTextCodec>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

const char *const kPolish = "Zażółć gęślą jaźń! ZAŻÓŁĆ GĘŚLĄ JAŹŃ – „cytat” … 100 € § ©";

// Decides whether the byte-by-byte comparisons against the system's converter run; the spot checks
// and round trips in each test run either way.
bool haveReference()
{
#if defined(OLNK5_HAVE_CORE5COMPAT) || defined(Q_OS_WIN)
    return true;
#else
    return false;
#endif
}

// With neither Core5Compat nor Windows this returns an empty string, which is why callers ask
// haveReference first.
QString referenceDecode(const QByteArray &bytes)
{
#if defined(OLNK5_HAVE_CORE5COMPAT)
    return QTextCodec::codecForName("windows-1250")->toUnicode(bytes);
#elif defined(Q_OS_WIN)
    // Each byte of code page 1250 yields one UTF-16 unit, so a buffer as long as the input is
    // enough; the resize below trims it to the count the call reports, which is 0 on failure.
    QString out(bytes.size(), Qt::Uninitialized);
    const int n = MultiByteToWideChar(1250, 0, bytes.constData(), int(bytes.size()), reinterpret_cast<wchar_t *>(out.data()),
                                      int(out.size()));
    out.resize(n);
    return out;
#else
    Q_UNUSED(bytes);
    return QString();
#endif
}

QByteArray referenceEncode(const QString &text)
{
#if defined(OLNK5_HAVE_CORE5COMPAT)
    return QTextCodec::codecForName("windows-1250")->fromUnicode(text);
#elif defined(Q_OS_WIN)
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    QByteArray out(text.size() * 2 + 1, Qt::Uninitialized);
    // WC_NO_BEST_FIT_CHARS with "?" as default character turns unmappable characters into '?'
    // instead of a look-alike letter, the same substitution Encode is held to below.
    const int n =
        WideCharToMultiByte(1250, WC_NO_BEST_FIT_CHARS, wide, int(text.size()), out.data(), int(out.size()), "?", nullptr);
    out.resize(n);
    return out;
#else
    Q_UNUSED(text);
    return QByteArray();
#endif
}

} // namespace

class TestCodePage1250 : public QObject
{
    Q_OBJECT

private slots:
    void everyByteDecodesAsTheReferenceAndBack();
    void polishTextRoundTrips();
    void unmappableCharacters_data();
    void unmappableCharacters();
    void canEncodeAgreesWithTheTable();
    void ansiConversionFollowsTheSetting_data();
    void ansiConversionFollowsTheSetting();
};

void TestCodePage1250::everyByteDecodesAsTheReferenceAndBack()
{
    // All 256 byte values in order, so position b of the decoded string belongs to byte b.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString decoded = CodePage1250::Decode(all);
    // One character per byte: no byte is dropped or expanded, not even those the code page leaves
    // undefined.
    QCOMPARE(decoded.size(), 256);
    if (haveReference()) {
        const QString expected = referenceDecode(all);
        for (int b = 0; b < 256; ++b)
            QVERIFY2(decoded.at(b) == expected.at(b), qPrintable(QStringLiteral("byte %1: U+%2, reference U+%3")
                                                                     .arg(b, 2, 16, QLatin1Char('0'))
                                                                     .arg(decoded.at(b).unicode(), 4, 16, QLatin1Char('0'))
                                                                     .arg(expected.at(b).unicode(), 4, 16, QLatin1Char('0'))));
    }
    // Spot checks that hold whatever the reference: the Polish letters and the
    // undefined bytes.
    QCOMPARE(decoded.at(0xA5), QChar(0x0104)); // Ą
    QCOMPARE(decoded.at(0xB9), QChar(0x0105)); // ą
    QCOMPARE(decoded.at(0x8C), QChar(0x015A)); // Ś
    QCOMPARE(decoded.at(0x9F), QChar(0x017A)); // ź
    QCOMPARE(decoded.at(0x80), QChar(0x20AC)); // €
    // The undefined bytes decode to the code point with the same number rather than to a
    // replacement character, which keeps the mapping reversible.
    QCOMPARE(decoded.at(0x81), QChar(0x0081));
    QCOMPARE(decoded.at(0x98), QChar(0x0098));

    // Starts at -1 so the comparison proves Encode wrote the count rather than leaving it alone.
    int unmappable = -1;
    // Encoding the decoded string must give back every byte in order, so the table is one-to-one
    // over all 256 values.
    QCOMPARE(CodePage1250::Encode(decoded, &unmappable), all);
    QCOMPARE(unmappable, 0);
}

void TestCodePage1250::polishTextRoundTrips()
{
    const QString text = QString::fromUtf8(kPolish);
    const QByteArray bytes = CodePage1250::Encode(text);
    // Holds only because each character of kPolish is a single UTF-16 unit that the table maps to
    // a single byte.
    QCOMPARE(bytes.size(), text.size()); // one byte a character
    QCOMPARE(CodePage1250::Decode(bytes), text);
    if (haveReference()) {
        QCOMPARE(bytes, referenceEncode(text));
        QCOMPARE(referenceDecode(bytes), text);
    }
    // The first nine bytes are pinned against literal bytes, independent of any reference
    // converter.
    QCOMPARE(bytes.left(9), QByteArray("Za\xbf\xf3\xb3\xe6 g\xea"));
}

void TestCodePage1250::unmappableCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("unmappable");

    QTest::newRow("Spanish ñ") << QString::fromUtf8("Año") << QByteArray("A?o") << 1;
    QTest::newRow("Cyrillic") << QString::fromUtf8("Мир") << QByteArray("???") << 3;
    // The two surrogate units count as one unmappable character and become a single '?', not two.
    QTest::newRow("emoji, one surrogate pair") << QString::fromUtf8("a😀b") << QByteArray("a?b") << 1;
    // Only the first letter is unmappable; the o with diaeresis exists in code page 1250 and stays
    // one byte.
    QTest::newRow("Latin-1 letter outside 1250") << QString::fromUtf8("Ångström") << QByteArray("?ngstr\xf6m") << 1;
    // NUL is encoded as an ordinary byte and does not end the string.
    QTest::newRow("NUL stays a byte") << QString(QChar(0)) << QByteArray(1, '\0') << 0;
    QTest::newRow("empty") << QString() << QByteArray() << 0;
}

void TestCodePage1250::unmappableCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, unmappable);
    int counted = -1;
    QCOMPARE(CodePage1250::Encode(text, &counted), bytes);
    QCOMPARE(counted, unmappable);
#ifdef OLNK5_HAVE_CORE5COMPAT
    // Compared with the reference only where QTextCodec is available, not against the Win32
    // conversion.
    QCOMPARE(referenceEncode(text), bytes);
#endif
}

void TestCodePage1250::canEncodeAgreesWithTheTable()
{
    // Exactly the 256 characters of the table, over the whole first plane and a
    // character beyond it.
    int encodable = 0;
    for (char32_t ucs = 0; ucs <= 0xFFFF; ++ucs) {
        if (!CodePage1250::CanEncode(ucs))
            continue;
        ++encodable;
        // The cast to char16_t is exact because ucs never exceeds 0xFFFF inside the loop,
        // surrogate code units included.
        const QByteArray b = CodePage1250::Encode(QString(QChar(char16_t(ucs))));
        QCOMPARE(b.size(), 1);
        QCOMPARE(CodePage1250::Decode(b), QString(QChar(char16_t(ucs))));
    }
    // 256 matches the 256 byte values, so no two characters share a byte and no byte lacks a
    // character.
    QCOMPARE(encodable, 256);
    // A character outside the first plane is never encodable.
    QVERIFY(!CodePage1250::CanEncode(0x1F600));
}

void TestCodePage1250::ansiConversionFollowsTheSetting_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray cp1250("\xa3\xf3\x64\x9f"); // Łódź
    // An unset variable and an unknown name both fall back to windows-1250; only the UTF-8 row
    // changes the bytes.
    QTest::newRow("unset") << QByteArray() << QByteArray("windows-1250") << cp1250;
    QTest::newRow("windows-1250") << QByteArray("windows-1250") << QByteArray("windows-1250") << cp1250;
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("UTF-8") << QString::fromUtf8("Łódź").toUtf8();
    QTest::newRow("unknown name") << QByteArray("no-such-page") << QByteArray("windows-1250") << cp1250;
}

void TestCodePage1250::ansiConversionFollowsTheSetting()
{
#ifdef Q_OS_WIN
    // Windows does not consult the setting, so these rows' expectations would not hold there.
    QSKIP("Windows converts with the system's ANSI code page");
#endif
    QFETCH(QByteArray, setting);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    // Kept so the caller's value can be put back at the end; a null result means the variable was
    // unset.
    const QByteArray before = qgetenv("OLNK5_ANSI_CODEPAGE");
    if (setting.isEmpty())
        qunsetenv("OLNK5_ANSI_CODEPAGE");
    else
        qputenv("OLNK5_ANSI_CODEPAGE", setting);
    const QString text = QString::fromUtf8("Łódź");
    QCOMPARE(Platform::AnsiCodePageName(), name);
    QCOMPARE(Platform::EncodeAnsi(text), bytes);
    QCOMPARE(Platform::DecodeAnsi(bytes), text);
    // isNull rather than isEmpty tells an unset variable from one set to an empty value.
    if (before.isNull())
        qunsetenv("OLNK5_ANSI_CODEPAGE");
    else
        qputenv("OLNK5_ANSI_CODEPAGE", before);
}

QTEST_GUILESS_MAIN(TestCodePage1250)
#include "tst_codepage1250.moc"
