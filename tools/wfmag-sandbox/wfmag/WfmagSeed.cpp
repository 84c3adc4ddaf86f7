// Rows of the WF-MAG database: what every WF-MAG database holds, and the demo
// data set of the sandbox. The demo rows are generated from a fixed seed, so
// every new store holds the same data.

#include "tools/wfmag-sandbox/wfmag/WfmagDatabase.h"
#include "tools/wfmag-sandbox/wfmag/WfmagInternal.h"

#include <QHash>
#include <QSet>
#include <QRandomGenerator>

#include <array>

namespace wfmag::detail {

namespace {

using namespace wfmag::sql;
using Columns = QVector<QPair<QString, Value>>;

// Wraps a UTF-8 C string, such as the Polish text in the tables below, into a QString so non-ASCII
// letters survive.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Text column value built from a QString that is already decoded.
Value txt(const QString &v)
{
    return textValue(v);
}

// Same as the QString overload, for UTF-8 literals taken straight from the static tables.
Value txt(const char *utf8)
{
    return textValue(QString::fromUtf8(utf8));
}

Value num(qint64 v)
{
    return intValue(v);
}

// Integer value typed as TinyInt, used for flags (0/1), levels and small codes such as numbering
// periods.
Value tiny(qint64 v)
{
    return intValue(v, SqlType::TinyInt);
}

// Amounts are kept in hundredths to stay exact.
QString money(qint64 hundredths)
{
    // Builds the decimal text from a signed count of hundredths, always with two digits after the
    // point: -1234 becomes "-12.34" and 5 becomes "0.05". The sign is taken off first so that
    // division and remainder work on a non-negative value.
    const bool negative = hundredths < 0;
    const qint64 a = negative ? -hundredths : hundredths;
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

// Money text passed to decimalValue with the arguments 14 and 4. The input is always hundredths,
// so the text carries two decimals whatever those arguments are.
Value price(qint64 hundredths)
{
    return decimalValue(money(hundredths), 14, 4);
}

// Same hundredths text as price, with the arguments 14 and 2; used for document totals.
Value amount(qint64 hundredths)
{
    return decimalValue(money(hundredths), 14, 2);
}

// Also takes hundredths, so a stock of 150 becomes "1.50"; the arguments 16 and 6 match those used
// for unit factors in loadBaseData.
Value quantity(qint64 hundredths)
{
    return decimalValue(money(hundredths), 16, 6);
}

// Gross from net in hundredths: net 1626 at 23% gives (1626 * 123 + 50) / 100 = 200048 / 100 =
// 2000, so 16.26 net becomes 20.00 gross. The +50 gives rounding for non-negative nets; integer
// division truncates the rest.
qint64 grossOf(qint64 netHundredths, int vatPercent)
{
    // Rounded half up to whole hundredths.
    return (netHundredths * (100 + vatPercent) + 50) / 100;
}

// Inserts one row through the runner and returns true on success. On failure it prefixes the
// runner's message with the table name, for example "dbo.ARTYKUL: ...", and writes it only if
// error is non-null.
bool insert(Runner &db, const QString &table, const Columns &columns, QString *error)
{
    if (db.insert(table, columns))
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(table, db.error());
    return false;
}

// Runs a query, filling rows on success. On failure it copies the runner's message unchanged, with
// no table prefix, and only if error is non-null.
bool select(Runner &db, const QString &sqlText, const QVector<Param> &params, Rows *rows, QString *error)
{
    if (db.run(sqlText, params, rows))
        return true;
    if (error)
        *error = db.error();
    return false;
}

// ---------------------------------------------------------------------------
// PNG pictures for article photos, made without any image library: a gradient
// with a diagonal band in the article's colour.

quint32 crc32(const QByteArray &data)
{
    // Table-driven CRC-32 as PNG chunks require. The 256-entry table is a function-local static,
    // so it is built once on the first call and reused after that.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Starts from all ones and inverts the result at the end, as the standard CRC-32 does. Each
    // byte is folded in through the table by its low eight bits.
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Writes the most significant byte first, which is the byte order PNG uses for chunk lengths and
// header fields.
void appendBigEndian(QByteArray &out, quint32 v)
{
    out.append(char((v >> 24) & 0xFF));
    out.append(char((v >> 16) & 0xFF));
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

// Writes one PNG chunk: a four-byte length of data alone, then the four-letter type and the data,
// then a CRC computed over type and data together. The length does not count the type, but the CRC
// does cover it.
void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    appendBigEndian(png, quint32(data.size()));
    QByteArray typed(type, 4);
    typed += data;
    png += typed;
    appendBigEndian(png, crc32(typed));
}

// Builds an uncompressed RGB scanline buffer and wraps it in signature, IHDR, IDAT and IEND
// chunks. width must be positive, because width / 8 sets the band width and width + height is a
// divisor.
QByteArray makePng(int width, int height, quint8 r, quint8 g, quint8 b)
{
    QByteArray raw;
    // Each row holds one filter byte plus three bytes per pixel: a 48x48 picture needs (48 * 3 +
    // 1) * 48 = 6960 bytes.
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        // Every scanline must begin with a filter-type byte, even when no filter is used.
        raw.append(char(0)); // filter: none
        for (int x = 0; x < width; ++x) {
            // Pixels within width / 8 of the main diagonal form the coloured band. For width 48
            // the band covers |x - y| < 6.
            const bool band = qAbs(x - y) < width / 8;
            // Brightness falls from 255 at the top-left corner toward the bottom-right. At x = y =
            // 47 in a 48x48 picture it is 255 - 94 * 96 / 96 = 161. Red and green are scaled a
            // little below blue, so at full shade a background pixel is (230, 235, 255).
            const int shade = 255 - (x + y) * 96 / (width + height);
            raw.append(char(band ? r : quint8(shade * 230 / 255)));
            raw.append(char(band ? g : quint8(shade * 235 / 255)));
            raw.append(char(band ? b : quint8(shade)));
        }
    }
    // The fixed eight-byte PNG signature. The length is passed explicitly because the literal
    // contains bytes that a C-string constructor would treat differently.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // IHDR data is exactly 13 bytes: width and height as four-byte big-endian values, followed by
    // the five single-byte fields below.
    QByteArray header;
    appendBigEndian(header, quint32(width));
    appendBigEndian(header, quint32(height));
    header.append(char(8)); // bit depth
    header.append(char(2)); // colour type: RGB
    header.append(char(0)); // compression
    header.append(char(0)); // filter
    header.append(char(0)); // no interlace
    appendChunk(png, "IHDR", header);
    // All pixel data goes into a single IDAT chunk compressed at level 9. Once the length prefix
    // is dropped, what remains is the zlib stream that IDAT holds.
    appendChunk(png, "IDAT", qCompress(raw, 9).mid(4)); // qCompress prefixes the zlib stream with its length
    // IEND carries no data, but it still gets its length and CRC through appendChunk.
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// ---------------------------------------------------------------------------
// Data of the demo articles.

struct Leaf {
    // Codes nest: each level-2 code starts with its level-1 code and each level-3 code with its
    // level-2 code. insertTree relies on these codes to build the category tree, and articles link
    // to the level-3 node.
    const char *code1, *name1; // level 1
    const char *code2, *name2; // level 2
    const char *code3, *name3; // level 3
    const char *base;          // what the article is ("Wiertarka udarowa")
    // producers and modelPrefixes are used in pairs by the same index k % 4, so entry i of one
    // goes with entry i of the other. A producer may appear twice in the array.
    std::array<const char *, 4> producers;
    std::array<const char *, 4> modelPrefixes;
    const char *feature;    // one sentence of the description
    const char *vat;        // KOD_VAT
    // unit and saleUnit are ids from the units table inserted by loadBaseData: 1 is pieces, 2 is
    // kilograms, 3 is a package of ten.
    int unit;               // ID_JEDNOSTKI
    int saleUnit;           // ID_JEDNOSTKI_SPRZ, 0 = none
    // The generated net price lies between minPrice * 100 and maxPrice * 100 hundredths, before
    // its last digit is forced to 9.
    int minPrice, maxPrice; // net retail price range, whole zloty
};

// One entry per level-3 category. demoArticles gives each entry twelve consecutive articles, so
// the order of entries fixes which ART numbers land in which category.
const Leaf kLeaves[] = {
    {"001",
     "Elektronarzędzia",
     "001001",
     "Wiertarki i wkrętarki",
     "001001001",
     "Wiertarki udarowe",
     "Wiertarka udarowa",
     {"Bosch", "Makita", "Yato", "Dedra"},
     {"PSB ", "HP", "YT-82", "DED7"},
     "Uchwyt szybkozaciskowy 13 mm, regulacja obrotów i bieg wsteczny.",
     "23",
     1,
     0,
     149,
     689},
    {"001",
     "Elektronarzędzia",
     "001001",
     "Wiertarki i wkrętarki",
     "001001002",
     "Wkrętarki akumulatorowe",
     "Wkrętarka akumulatorowa",
     {"Makita", "DeWalt", "Graphite", "Bosch"},
     {"DF", "DCD", "58G", "GSR "},
     "Dwa akumulatory litowo-jonowe i ładowarka w walizce.",
     "23",
     1,
     0,
     199,
     899},
    {"001",
     "Elektronarzędzia",
     "001002",
     "Szlifierki",
     "001002001",
     "Szlifierki kątowe",
     "Szlifierka kątowa",
     {"Bosch", "Metabo", "Dedra", "Makita"},
     {"GWS ", "W ", "DED7", "GA"},
     "Tarcza 125 mm, osłona regulowana bez użycia narzędzi.",
     "23",
     1,
     0,
     129,
     549},
    {"001",
     "Elektronarzędzia",
     "001002",
     "Szlifierki",
     "001002002",
     "Szlifierki oscylacyjne",
     "Szlifierka oscylacyjna",
     {"Graphite", "Bosch", "Yato", "Metabo"},
     {"59G", "PSS ", "YT-82", "FSR "},
     "Stopa szlifierska na rzep, worek na pył w komplecie.",
     "23",
     1,
     0,
     119,
     459},
    {"001",
     "Elektronarzędzia",
     "001003",
     "Piły",
     "001003001",
     "Wyrzynarki",
     "Wyrzynarka",
     {"Makita", "Bosch", "Dedra", "DeWalt"},
     {"4329", "PST ", "DED7", "DW"},
     "Ruch wahadłowy w czterech stopniach, cięcie pod kątem do 45 stopni.",
     "23",
     1,
     0,
     159,
     699},
    {"001",
     "Elektronarzędzia",
     "001003",
     "Piły",
     "001003002",
     "Pilarki tarczowe",
     "Pilarka tarczowa",
     {"Makita", "Graphite", "Bosch", "Metabo"},
     {"HS", "58G", "PKS ", "KS "},
     "Tarcza 190 mm z węglikami spiekanymi, prowadnica równoległa.",
     "23",
     1,
     0,
     249,
     989},
    {"002",
     "Narzędzia ręczne",
     "002001",
     "Klucze",
     "002001001",
     "Klucze płasko-oczkowe",
     "Klucz płasko-oczkowy",
     {"Yato", "Neo Tools", "Vorel", "Topex"},
     {"YT-00", "09-", "515", "35D"},
     "Stal chromowo-wanadowa, zakończenie oczkowe odgięte o 15 stopni.",
     "23",
     1,
     0,
     9,
     69},
    {"002",
     "Narzędzia ręczne",
     "002001",
     "Klucze",
     "002001002",
     "Zestawy kluczy",
     "Zestaw kluczy nasadowych",
     {"Yato", "Neo Tools", "Proline", "Stanley"},
     {"YT-38", "10-", "585", "STMT"},
     "Grzechotka 72 zęby, nasadki sześciokątne w walizce z tworzywa.",
     "23",
     1,
     0,
     89,
     649},
    {"002",
     "Narzędzia ręczne",
     "002002",
     "Młotki i przecinaki",
     "002002001",
     "Młotki",
     "Młotek ślusarski",
     {"Topex", "Stanley", "Vorel", "Yato"},
     {"02A", "STHT", "300", "YT-45"},
     "Trzonek z włókna szklanego z antypoślizgową rękojeścią.",
     "23",
     1,
     0,
     19,
     119},
    {"002",
     "Narzędzia ręczne",
     "002002",
     "Młotki i przecinaki",
     "002002002",
     "Przecinaki",
     "Przecinak ślusarski",
     {"Vorel", "Topex", "Yato", "Proline"},
     {"613", "03A", "YT-47", "380"},
     "Hartowane ostrze, osłona dłoni z tworzywa.",
     "23",
     1,
     0,
     12,
     59},
    {"002",
     "Narzędzia ręczne",
     "002003",
     "Miary",
     "002003001",
     "Miary zwijane",
     "Miara zwijana",
     {"Stanley", "Topex", "Yato", "Vorel"},
     {"STHT", "27C", "YT-71", "101"},
     "Taśma stalowa z podwójną skalą, blokada i magnes na końcówce.",
     "23",
     1,
     0,
     9,
     79},
    {"002",
     "Narzędzia ręczne",
     "002003",
     "Miary",
     "002003002",
     "Poziomice",
     "Poziomica aluminiowa",
     {"Stanley", "Neo Tools", "Proline", "Topex"},
     {"STHT", "71-", "520", "29C"},
     "Dwie libelle, dokładność 0,5 mm/m, gumowe zakończenia.",
     "23",
     1,
     0,
     25,
     189},
    {"003",
     "Ogród",
     "003001",
     "Nawadnianie",
     "003001001",
     "Węże ogrodowe",
     "Wąż ogrodowy",
     {"Cellfast", "Gardena", "Bradas", "Cellfast"},
     {"10-", "18", "WFS", "13-"},
     "Wąż czterowarstwowy odporny na skręcanie i promienie UV.",
     "23",
     1,
     0,
     39,
     289},
    {"003",
     "Ogród",
     "003001",
     "Nawadnianie",
     "003001002",
     "Zraszacze",
     "Zraszacz ogrodowy",
     {"Gardena", "Cellfast", "Bradas", "Gardena"},
     {"8", "52-", "ECO-", "19"},
     "Regulowany zasięg i kąt zraszania, stabilna podstawa.",
     "23",
     1,
     0,
     19,
     199},
    {"003",
     "Ogród",
     "003002",
     "Narzędzia ogrodowe",
     "003002001",
     "Sekatory",
     "Sekator ogrodowy",
     {"Fiskars", "Gardena", "Bradas", "Fiskars"},
     {"P", "B/S ", "KT-", "PX"},
     "Ostrza nożycowe z powłoką zapobiegającą przywieraniu.",
     "23",
     1,
     0,
     29,
     199},
    {"003",
     "Ogród",
     "003002",
     "Narzędzia ogrodowe",
     "003002002",
     "Grabie i łopaty",
     "Szpadel ogrodowy",
     {"Fiskars", "Bradas", "Gardena", "Fiskars"},
     {"Solid ", "KT-W", "NatureLine ", "Xact "},
     "Ostrze ze stali borowej, trzonek z włókna szklanego.",
     "23",
     1,
     0,
     49,
     249},
    {"003",
     "Ogród",
     "003003",
     "Nasiona i nawozy",
     "003003001",
     "Nasiona",
     "Nasiona trawy",
     {"Barenbrug", "Toraf", "Planta", "Barenbrug"},
     {"Water Saver ", "Sport ", "Park ", "Shadow "},
     "Mieszanka traw na trawniki rekreacyjne, sprzedawana na wagę.",
     "8",
     2,
     0,
     19,
     59},
    {"003",
     "Ogród",
     "003003",
     "Nasiona i nawozy",
     "003003002",
     "Nawozy",
     "Nawóz granulowany",
     {"Florovit", "Substral", "Planta", "Florovit"},
     {"Trawnik ", "Osmocote ", "Uniwersal ", "Iglaki "},
     "Nawóz wieloskładnikowy o przedłużonym działaniu, sprzedawany na wagę.",
     "8",
     2,
     0,
     8,
     29},
    {"004",
     "Dom i kuchnia",
     "004001",
     "Garnki i patelnie",
     "004001001",
     "Patelnie",
     "Patelnia",
     {"Tefal", "Ambition", "Gerlach", "Tefal"},
     {"G", "Diamond ", "Granitex ", "Ingenio "},
     "Powłoka nieprzywierająca, do wszystkich rodzajów kuchenek, także indukcyjnych.",
     "23",
     1,
     0,
     49,
     329},
    {"004",
     "Dom i kuchnia",
     "004001",
     "Garnki i patelnie",
     "004001002",
     "Garnki",
     "Garnek ze stali",
     {"Gerlach", "Ambition", "Tefal", "Gerlach"},
     {"Prime ", "Acero ", "Intuition ", "Smart "},
     "Stal nierdzewna 18/10, dno kapsułowe, pokrywa szklana.",
     "23",
     1,
     0,
     59,
     399},
    {"004",
     "Dom i kuchnia",
     "004002",
     "Małe AGD",
     "004002001",
     "Czajniki",
     "Czajnik elektryczny",
     {"Zelmer", "Amica", "Philips", "Tefal"},
     {"ZCK", "KF", "HD", "KO"},
     "Moc 2200 W, pojemność 1,7 l, filtr antywapienny.",
     "23",
     1,
     0,
     59,
     299},
    {"004",
     "Dom i kuchnia",
     "004002",
     "Małe AGD",
     "004002002",
     "Blendery",
     "Blender ręczny",
     {"Zelmer", "Philips", "Amica", "Tefal"},
     {"ZHB", "HR", "BL", "HB"},
     "Końcówka ze stali nierdzewnej, rozdrabniacz i trzepaczka w zestawie.",
     "23",
     1,
     0,
     79,
     399},
    {"005",
     "Materiały i poradniki",
     "005001",
     "Mocowania",
     "005001001",
     "Wkręty",
     "Wkręty do drewna",
     {"Rawlplug", "Koelner", "Wkręt-Met", "Rawlplug"},
     {"R-", "WKR", "WU-", "R-LX"},
     "Wkręty ocynkowane z łbem stożkowym, sprzedawane w opakowaniach po 10 sztuk.",
     "23",
     1,
     3,
     1,
     9},
    {"005",
     "Materiały i poradniki",
     "005001",
     "Mocowania",
     "005001002",
     "Kołki",
     "Kołki rozporowe",
     {"Rawlplug", "Koelner", "Wkręt-Met", "Koelner"},
     {"R-S1-", "KPS-", "KR-", "KU-"},
     "Kołki nylonowe do betonu i cegły, sprzedawane w opakowaniach po 10 sztuk.",
     "23",
     1,
     3,
     1,
     6},
    {"005",
     "Materiały i poradniki",
     "005002",
     "Poradniki",
     "005002001",
     "Książki",
     "Poradnik majsterkowicza",
     {"Wydawnictwo RM", "Arkady", "Helion", "Wydawnictwo RM"},
     {"Tom ", "Część ", "Wyd. ", "Zeszyt "},
     "Ilustrowany poradnik z instrukcjami krok po kroku.",
     "5",
     1,
     0,
     29,
     89},
};
// Number of leaf categories, derived from the array so that adding an entry updates it.
constexpr int kLeafCount = int(sizeof(kLeaves) / sizeof(kLeaves[0]));
// demoArticles maps article n to leaf n / 12. This check keeps that mapping inside kLeaves and
// covering every article.
static_assert(kLeafCount * 12 == demo::kArticleCount, "twelve articles per category");

// One article row before it is stored. The same struct carries both generated goods and the fixed
// service rows that loadDemoData builds.
struct ArticleRow {
    QString index;
    int leaf = 0;
    QString name, originalName, description, remarks, producer, tradeIndex, barcode;
    QString vat;
    int unit = 1, saleUnit = 0;
    // Net retail price in hundredths; the purchase price and every price level in insertArticle
    // are derived from it.
    qint64 netRetail = 0; // hundredths
    // Integer VAT rate taken from the vat code, used only for gross calculations.
    int vatPercent = 23;
    bool service = false;
};

// Turns a VAT code into its rate: "23" gives 23. Non-numeric codes such as "zw" or "np" give 0, so
// their gross equals their net.
int vatPercentOf(const QString &code)
{
    bool ok = false;
    const int v = code.toInt(&ok);
    return ok ? v : 0;
}

// EAN-13 made of a fixed three-digit prefix, nine random digits and a computed check digit. It
// takes exactly nine draws from rnd.
QString ean13(QRandomGenerator &rnd)
{
    QString digits = QStringLiteral("590");
    for (int i = 0; i < 9; ++i)
        digits += QChar(QLatin1Char('0' + char(rnd.bounded(10))));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i].digitValue()) * (i % 2 ? 3 : 1);
    digits += QChar(QLatin1Char('0' + char((10 - sum % 10) % 10)));
    return digits;
}

// Generates every demo article from its own fixed seed, so the output never depends on what
// loadDemoData has drawn before. Each article takes a fixed order of draws: the model number
// (repeated while the name is taken), warranty, nine barcode digits, then the price. Reordering
// these draws changes every article after the change.
QVector<ArticleRow> demoArticles()
{
    QRandomGenerator rnd(20261212u);
    QVector<ArticleRow> rows;
    QSet<QString> names;
    for (int n = 0; n < demo::kArticleCount; ++n) {
        // Article n belongs to leaf n / 12 and is number k within it, so n = 14 is the third
        // article of the second leaf.
        const int leafNo = n / 12;
        const int k = n % 12;
        const Leaf &leaf = kLeaves[leafNo];
        ArticleRow a;
        a.index = QStringLiteral("ART-%1").arg(n + 1, 4, 10, QLatin1Char('0'));
        a.leaf = leafNo;
        // k % 4 picks the producer and the model prefix, so each pairing occurs three times within
        // a leaf.
        a.producer = s(leaf.producers[size_t(k % 4)]);
        QString model;
        // Draws model numbers 100 to 999 until the full name is unused in the whole set. Each
        // retry consumes another random number and shifts every later value.
        do {
            model = s(leaf.modelPrefixes[size_t(k % 4)]) + QString::number(100 + rnd.bounded(900));
            a.name = QStringLiteral("%1 %2 %3").arg(s(leaf.base), a.producer, model);
        } while (names.contains(a.name));
        names.insert(a.name);
        // Trade index is the model text, cut to at most 20 characters.
        a.tradeIndex = model.left(20);
        a.originalName = QStringLiteral("%1 %2").arg(a.producer, model);
        // Warranty of 12, 24 or 36 months.
        const int warranty = (1 + rnd.bounded(3)) * 12;
        a.description = QStringLiteral("%1 marki %2, model %3. %4 Gwarancja %5 miesięcy.")
                            .arg(s(leaf.base), a.producer, model, s(leaf.feature))
                            .arg(warranty);
        // Only the first article of each leaf (k = 0) and the eighth (k = 7) get a remark; the
        // rest store NULL, because insertArticle turns an empty string into NULL.
        a.remarks =
            k == 0 ? s("Nowość w ofercie.") : (k == 7 ? s("Towar wycofywany, sprzedaż do wyczerpania zapasów.") : QString());
        a.barcode = ean13(rnd);
        a.vat = s(leaf.vat);
        a.vatPercent = vatPercentOf(a.vat);
        a.unit = leaf.unit;
        a.saleUnit = leaf.saleUnit;
        // Price range in hundredths, inclusive at both ends. For the first leaf this is (689 -
        // 149) * 100 = 54000, so the draw gives 14900 to 68900.
        const int span = (leaf.maxPrice - leaf.minPrice) * 100;
        a.netRetail = qint64(leaf.minPrice) * 100 + rnd.bounded(span + 1);
        // Replaces the last digit with 9: 14973 becomes 14979. A draw at the very top, 68900,
        // becomes 68909, just above maxPrice.
        a.netRetail = a.netRetail / 10 * 10 + 9; // prices ending in 9 grosze
        rows << a;
    }
    return rows;
}

struct Service {
    const char *index, *name, *description, *vat;
    // Net price in hundredths, like ArticleRow::netRetail.
    qint64 net; // hundredths
};

// Service nets give round gross amounts through grossOf: 1626 at 23% is 2000, 406 at 23% is 499,
// and 9259 at 8% is 10000. loadDemoData only stores the transport service in the wholesaler's
// warehouse.
const Service kServices[] = {
    {"USL-TRANSPORT", "Transport - przesyłka kurierska", "Koszt dostawy zamówienia przesyłką kurierską.", "23", 1626},
    {"USL-POBRANIE", "Opłata za pobranie", "Dopłata za przesyłkę płatną przy odbiorze.", "23", 406},
    {"USL-MONTAZ", "Montaż u klienta", "Usługa montażu zakupionego sprzętu u klienta.", "8", 9259},
};

struct Contractor {
    int id, firm;
    const char *code, *name, *fullName, *street, *postCode, *town, *province, *country, *email, *phone;
    // recipient and supplier are 0/1 flags stored as ODBIORCA and DOSTAWCA. Empty strings in the
    // text fields become NULL when the rows are inserted.
    int recipient, supplier;
    const char *remarks;
};

// NIP digits are generated (with a valid check digit) for contractors that have one.
const Contractor kContractors[] = {
    {1, 1, "SKLEP-DET", "Klient sklepu internetowego", "Sprzedaż detaliczna - sklep internetowy", "ul. Magazynowa 12", "05-800",
     "Pruszków", "mazowieckie", "PL", "sklep@ostrolink.pl", "22 758 11 00", 1, 0,
     "Kontrahent zbiorczy dla zamówień ze sklepu internetowego."},
    {2, 1, "BUDMAT", "Budmat", "Budmat Sp. z o.o.", "ul. Wielicka 44", "30-552", "Kraków", "małopolskie", "PL",
     "zamowienia@budmat.pl", "12 654 32 10", 1, 0, ""},
    {3, 1, "ZIELINSCY", "Ogrody Zielińscy", "Ogrody Zielińscy s.c. Anna i Piotr Zielińscy", "ul. Kartuska 210", "80-122",
     "Gdańsk", "pomorskie", "PL", "biuro@ogrodyzielinscy.pl", "58 341 22 90", 1, 0, ""},
    {4, 1, "MAJSTERPOL", "Majster-Pol", "Majster-Pol Jan Wójcik", "ul. Piotrkowska 150", "90-063", "Łódź", "łódzkie", "PL",
     "majsterpol@poczta.pl", "42 630 15 15", 1, 0, "Płatność przelewem 14 dni."},
    {5, 1, "DOMEX", "Domex", "Domex Spółka Jawna Nowak i Synowie", "ul. Legnicka 57", "54-203", "Wrocław", "dolnośląskie", "PL",
     "handel@domex.com.pl", "71 355 40 40", 1, 0, ""},
    {6, 1, "ZURAW", "Żuraw Budownictwo", "Przedsiębiorstwo Budowlane Żuraw S.A.", "ul. Głogowska 92", "60-263", "Poznań",
     "wielkopolskie", "PL", "zaopatrzenie@zuraw.pl", "61 866 70 00", 1, 0, ""},
    {7, 1, "HYDROTECH", "Hydro-Tech", "Hydro-Tech Instalacje Sp. z o.o.", "ul. Zemborzycka 8", "20-445", "Lublin", "lubelskie",
     "PL", "biuro@hydrotech.lublin.pl", "81 744 12 12", 1, 0, ""},
    {8, 1, "AGROSWIAT", "Agro-Świat", "Agro-Świat Marek Dąbrowski", "al. Rejtana 3", "35-326", "Rzeszów", "podkarpackie", "PL",
     "agroswiat@onet.pl", "17 853 00 44", 1, 0, ""},
    {9, 1, "KUCHNIEPAW", "Kuchnie Pawlak", "Studio Kuchni Pawlak Ewa Pawlak", "ul. Lipowa 31", "15-424", "Białystok", "podlaskie",
     "PL", "studio@kuchniepawlak.pl", "85 742 19 19", 1, 0, ""},
    {10, 1, "ELSERWIS", "Elektro-Serwis", "Elektro-Serwis Grzegorz Kaczmarek", "ul. Krzywoustego 9", "70-250", "Szczecin",
     "zachodniopomorskie", "PL", "serwis@elektroserwis.szczecin.pl", "91 433 60 60", 1, 0, ""},
    {11, 1, "STOLKOW", "Stolarnia Kowalczyk", "Stolarnia Kowalczyk Tomasz Kowalczyk", "ul. Bałtycka 17", "10-136", "Olsztyn",
     "warmińsko-mazurskie", "PL", "stolarnia@kowalczyk.olsztyn.pl", "89 527 33 00", 1, 0, ""},
    {12, 1, "FERRO", "Ferro-Market", "Ferro-Market Sp. z o.o. Sp.k.", "ul. Chorzowska 109", "40-101", "Katowice", "śląskie", "PL",
     "ferro@ferromarket.pl", "32 259 88 10", 1, 0, ""},
    {13, 1, "NARZSLASK", "Narzędziownia Śląska", "Narzędziownia Śląska Łukasz Mazur", "ul. Zwycięstwa 40", "44-100", "Gliwice",
     "śląskie", "PL", "lukasz.mazur@narzedziownia.pl", "32 231 45 45", 1, 0, ""},
    {14, 1, "SCHMIDT", "Baumarkt Schmidt", "Baumarkt Schmidt GmbH", "Frankfurter Allee 71", "10247", "Berlin", "", "DE",
     "einkauf@baumarkt-schmidt.de", "+49 30 2933 100", 1, 0, "Dostawa wewnątrzwspólnotowa."},
    {15, 1, "TOOLSPOL", "Tools-Pol", "Tools-Pol Hurtownia Narzędzi Sp. z o.o.", "ul. Przemysłowa 5", "05-090", "Raszyn",
     "mazowieckie", "PL", "hurt@toolspol.pl", "22 720 55 55", 0, 1, "Główny dostawca elektronarzędzi."},
    {16, 2, "DETAL", "Sprzedaż detaliczna", "Sprzedaż detaliczna - klienci indywidualni", "ul. Składowa 4", "87-100", "Toruń",
     "kujawsko-pomorskie", "PL", "", "", 1, 0, ""},
    {17, 2, "BUDOMAX", "Budomax", "Budomax Sp. z o.o.", "ul. Szosa Chełmińska 120", "87-100", "Toruń", "kujawsko-pomorskie", "PL",
     "biuro@budomax.pl", "56 651 00 10", 1, 0, ""},
    {18, 2, "OGRODNIK", "Centrum Ogrodnicze Zieleń", "Centrum Ogrodnicze Zieleń Karolina Wrona", "ul. Toruńska 77", "85-023",
     "Bydgoszcz", "kujawsko-pomorskie", "PL", "zielen@centrumogrodnicze.pl", "52 345 67 89", 1, 0, ""},
    {19, 2, "AGROHURT", "Agrohurt", "Agrohurt Spółdzielnia Ogrodnicza", "ul. Polna 2", "88-100", "Inowrocław",
     "kujawsko-pomorskie", "PL", "agrohurt@agrohurt.pl", "52 357 10 10", 0, 1, ""},
};

// Ten-digit tax number. The first nine digits are random, with no leading zero, and the tenth is
// their weighted sum mod 11. Draws whose remainder is 10 cannot have a single check digit and are
// redrawn, so the number of draws taken from rnd varies.
QString makeNip(QRandomGenerator &rnd)
{
    static const int weights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    for (;;) {
        int d[10];
        d[0] = 1 + rnd.bounded(9);
        for (int i = 1; i < 9; ++i)
            d[i] = rnd.bounded(10);
        int sum = 0;
        for (int i = 0; i < 9; ++i)
            sum += d[i] * weights[i];
        // Example: a weighted sum of 131 leaves 10 and is redrawn, while a sum of 130 leaves 9,
        // which becomes the last digit.
        if (sum % 11 == 10)
            continue;
        d[9] = sum % 11;
        QString digits;
        for (int i : d)
            digits += QChar(QLatin1Char(char('0' + i)));
        return digits;
    }
}

// Groups ten digits as 3-3-2-2: "1234567890" becomes "123-456-78-90". Firms and domestic
// contractors store this form in NIP and the plain digits in NIPL.
QString dashedNip(const QString &digits)
{
    return QStringLiteral("%1-%2-%3-%4").arg(digits.mid(0, 3), digits.mid(3, 3), digits.mid(6, 2), digits.mid(8, 2));
}

struct DocType {
    // Added to firm * 100 to form the type id, so firm 1's types are 101 to 107.
    int offset;
    const char *signature, *name, *kind;
};

// Warehouse document types of every firm; a firm's type id is firm * 100 + offset.
const DocType kDocTypes[] = {
    {1, "ZO", "Zamówienie od odbiorcy", "Zamówienie"},
    {2, "ZD", "Zamówienie do dostawcy", "Zamówienie"},
    {3, "PZ", "Przyjęcie zewnętrzne", "Przychód"},
    {4, "WZ", "Wydanie zewnętrzne", "Rozchód"},
    {5, "PW", "Przychód wewnętrzny", "Przychód"},
    {6, "RW", "Rozchód wewnętrzny", "Rozchód"},
    {7, "MM", "Przesunięcie międzymagazynowe", "Przesunięcie"},
};

// Looks up a signature in kDocTypes: firm 1 with "WZ" gives 104, and firm 0 with "ZO" gives 1. An
// unknown signature returns 0 rather than failing.
int docTypeId(int firm, const char *signature)
{
    for (const DocType &t : kDocTypes)
        if (qstrcmp(t.signature, signature) == 0)
            return firm * 100 + t.offset;
    return 0;
}

// Writes all seven document types of one firm with explicit ids. It stops at the first failed
// insert and leaves the earlier rows in place.
bool insertDocTypes(Runner &db, int firm, QString *error)
{
    for (const DocType &t : kDocTypes) {
        if (!insert(db, QStringLiteral("dbo.TYP_DOKUMENTU_MAGAZYNOWEGO"),
                    {{"ID_TYPU", num(firm * 100 + t.offset)},
                     {"ID_FIRMY", num(firm)},
                     {"SYGNATURA", txt(t.signature)},
                     {"NAZWA", txt(t.name)},
                     {"RODZAJ", txt(t.kind)}},
                    error))
            return false;
    }
    return true;
}

// Category nodes of one warehouse: code -> id.
bool insertTree(Runner &db, int warehouse, QHash<QString, int> *ids, QString *error)
{
    // Codes already written for this warehouse. Many leaves share level-1 and level-2 codes, and
    // without this check the same node would be inserted repeatedly.
    QStringList done;
    // Writes one node unless its code is already done and returns the insert result; a skipped
    // node counts as success. The id column is not given, so the database assigns it.
    auto node = [&](const char *code, const char *name, int level) {
        const QString c = s(code);
        if (done.contains(c))
            return true;
        done << c;
        return insert(db, QStringLiteral("dbo.KATEGORIA_ARTYKULU_TREE"),
                      {{"ID_MAGAZYNU", num(warehouse)}, {"KOD_TREE", txt(c)}, {"POZIOM", tiny(level)}, {"NAZWA", txt(name)}},
                      error);
    };
    // Each leaf writes level 1, then level 2, then level 3, so a parent row always exists before
    // its children.
    for (const Leaf &l : kLeaves) {
        if (!node(l.code1, l.name1, 1) || !node(l.code2, l.name2, 2) || !node(l.code3, l.name3, 3))
            return false;
    }
    // The service subtree is not in kLeaves and is added by hand. Its level-3 codes are the ones
    // loadDemoData uses for the service rows.
    if (!node("006", "Usługi", 1) || !node("006001", "Dostawa", 2) || !node("006001001", "Transport i opłaty", 3)
        || !node("006002", "Usługi serwisowe", 2) || !node("006002001", "Montaż", 3))
        return false;
    Rows rows;
    // Reads back the ids the database assigned for this warehouse only, since each warehouse gets
    // its own copy of the tree.
    if (!select(db, QStringLiteral("select KOD_TREE, ID_KATEGORII_TREE from dbo.KATEGORIA_ARTYKULU_TREE where ID_MAGAZYNU = @m"),
                {param(QStringLiteral("@m"), num(warehouse))}, &rows, error))
        return false;
    ids->clear();
    // Codes are trimmed before becoming keys, so lookups with the plain codes still match if the
    // stored text comes back with trailing blanks.
    for (const auto &r : std::as_const(rows))
        ids->insert(toText(r[0]).trimmed(), int(toInt(r[1])));
    return true;
}

struct PriceType {
    int id;
    // For example 92 makes that price level 92% of the net retail price.
    int percent; // of the retail net price
};

bool insertArticle(Runner &db, int warehouse, const ArticleRow &a, int categoryId, qint64 stockHundredths,
                   const QVector<PriceType> &prices, QString *error)
{
    // Purchase price is 68% of net retail, truncated: 14979 gives 1018572 / 100 = 10185
    // hundredths.
    const qint64 purchase = a.netRetail * 68 / 100;
    // A categoryId of 0, which tree.value gives for an unknown code, is stored as NULL. Services
    // store a zero purchase price and a zero minimum stock; goods have a minimum of 500
    // hundredths, which is 5 units.
    Columns cols = {{"ID_MAGAZYNU", num(warehouse)},
                    {"ID_KATEGORII_TREE", categoryId > 0 ? num(categoryId) : nullValue()},
                    {"INDEKS_KATALOGOWY", txt(a.index)},
                    {"INDEKS_HANDLOWY", a.tradeIndex.isEmpty() ? nullValue(SqlType::VarChar) : txt(a.tradeIndex)},
                    {"NAZWA", txt(a.name)},
                    {"NAZWA_ORYG", a.originalName.isEmpty() ? nullValue(SqlType::VarChar) : txt(a.originalName)},
                    {"OPIS", txt(a.description)},
                    {"UWAGI", a.remarks.isEmpty() ? nullValue(SqlType::VarChar) : txt(a.remarks)},
                    {"PRODUCENT", a.producer.isEmpty() ? nullValue(SqlType::VarChar) : txt(a.producer)},
                    {"KOD_KRESKOWY", a.barcode.isEmpty() ? nullValue(SqlType::VarChar) : txt(a.barcode)},
                    {"RODZAJ", txt(a.service ? s("Usługa") : s("Towar"))},
                    {"ID_JEDNOSTKI", num(a.unit)},
                    {"ID_JEDNOSTKI_SPRZ", a.saleUnit > 0 ? num(a.saleUnit) : nullValue()},
                    {"VAT_SPRZEDAZY", txt(a.vat)},
                    {"VAT_ZAKUPU", txt(a.vat)},
                    {"STAN", quantity(stockHundredths)},
                    {"STAN_MINIMALNY", quantity(a.service ? 0 : 500)},
                    {"CENA_ZAKUPU", price(a.service ? 0 : purchase)}};
    if (!insert(db, QStringLiteral("dbo.ARTYKUL"), cols, error))
        return false;
    Rows rows;
    // Finds the new article id by warehouse and catalogue index, so the index must be unique
    // within a warehouse for the right row to be found.
    if (!select(db, QStringLiteral("select ID_ARTYKULU from dbo.ARTYKUL where ID_MAGAZYNU = @m and INDEKS_KATALOGOWY = @i"),
                {param(QStringLiteral("@m"), num(warehouse)), param(QStringLiteral("@i"), txt(a.index))}, &rows, error))
        return false;
    // The insert can succeed while the lookup finds nothing; that case is reported as an error so
    // that no prices are written for an unknown id.
    if (rows.isEmpty()) {
        if (error)
            *error = QStringLiteral("Artykuł %1 nie został zapisany.").arg(a.index);
        return false;
    }
    const qint64 id = toInt(rows[0][0]);
    // One price row per price level, net = retail * percent / 100, truncated. Gross is derived
    // through grossOf with the article's VAT rate.
    for (const PriceType &p : prices) {
        const qint64 net = a.netRetail * p.percent / 100;
        // Markup is (net - purchase) / purchase as a percentage with two decimals: net 14979
        // against purchase 10185 gives 47.07. A level at 68% equals the purchase price and gives
        // 0.00. When purchase is 0, markup is "0" and no division happens.
        if (!insert(db, QStringLiteral("dbo.CENA_ARTYKULU"),
                    {{"ID_ARTYKULU", num(id)},
                     {"ID_CENY", num(p.id)},
                     {"CENA_NETTO", price(net)},
                     {"CENA_BRUTTO", price(grossOf(net, a.vatPercent))},
                     {"NARZUT", decimalValue(purchase > 0 ? QString::number((net - purchase) * 100.0 / purchase, 'f', 2)
                                                          : QStringLiteral("0"),
                                             8, 4)}},
                    error))
            return false;
    }
    return true;
}

// Stock in hundredths for one article. n is the article position plus the warehouse id, so which
// articles run out differs between warehouses that share articles.
qint64 stockFor(QRandomGenerator &rnd, const ArticleRow &a, int n)
{
    // Every seventeenth key (n % 17 == 5) is out of stock. This path takes no draw from rnd, which
    // shifts the values of every later article.
    if (n % 17 == 5)
        return 0;    // out of stock
    if (a.unit == 2) // sold by weight
        return (rnd.bounded(400) * 100) + rnd.bounded(4) * 25;
    // Other goods get 1 to 149 whole units, since the upper bound 150 is exclusive.
    return qint64(rnd.bounded(1, 150)) * 100;
}

} // namespace

// Every WF-MAG database holds: the template firm 0 with its warehouse document
// types, the VAT rate table, units, countries and the list of configuration
// options.
bool loadBaseData(Runner &db, QString *error)
{
    // Firm 0 is the template firm, with both module flags off. It receives the seven document
    // types with ids 1 to 7.
    if (!insert(db, QStringLiteral("dbo.FIRMA"),
                {{"ID_FIRMY", num(0)},
                 {"NAZWA", txt("Firma wzorcowa")},
                 {"NAZWA_PELNA", txt("Firma wzorcowa WF-MAG")},
                 {"MAG", tiny(0)},
                 {"FK", tiny(0)}},
                error))
        return false;
    if (!insertDocTypes(db, 0, error))
        return false;

    struct Vat {
        const char *code;
        const char *rate;
        const char *name;
        int active;
    };
    // Every row with AKTYWNA 0 stays in the table so that existing codes can still be resolved.
    // The codes "zw" and "np" have rate 0.00, matching what vatPercentOf returns for them.
    const Vat vats[] = {{"23", "23.00", "23%", 1},
                        {"8", "8.00", "8%", 1},
                        {"5", "5.00", "5%", 1},
                        {"0", "0.00", "0%", 1},
                        {"zw", "0.00", "zwolniona", 1},
                        {"np", "0.00", "nie podlega", 1},
                        {"22", "22.00", "22% (do 2010)", 0},
                        {"7", "7.00", "7% (do 2010)", 0},
                        {"3", "3.00", "3% (do 2010)", 0}};
    for (const Vat &v : vats) {
        if (!insert(db, QStringLiteral("dbo.STAWKA_VAT"),
                    {{"KOD_VAT", txt(v.code)},
                     {"STAWKA", decimalValue(s(v.rate), 5, 2)},
                     {"NAZWA", txt(v.name)},
                     {"AKTYWNA", tiny(v.active)}},
                    error))
            return false;
    }

    struct Unit {
        int id;
        const char *abbr;
        const char *name;
        const char *factor;
        int divisible;
    };
    // Unit ids are fixed because the article tables refer to them directly: 1 for goods, 2 for
    // weighed goods, 3 for packs of ten, 4 for services. PODZIELNA marks units whose quantities
    // may be fractional.
    const Unit units[] = {
        {1, "szt.", "sztuka", "1", 0}, {2, "kg", "kilogram", "1", 1},  {3, "opak.", "opakowanie (10 szt.)", "10", 0},
        {4, "usł.", "usługa", "1", 0}, {5, "kpl.", "komplet", "1", 0}, {6, "m", "metr", "1", 1},
        {7, "l", "litr", "1", 1}};
    for (const Unit &u : units) {
        if (!insert(db, QStringLiteral("dbo.JEDNOSTKA"),
                    {{"ID_JEDNOSTKI", num(u.id)},
                     {"SKROT", txt(u.abbr)},
                     {"NAZWA", txt(u.name)},
                     {"PRZELICZNIK", decimalValue(s(u.factor), 16, 6)},
                     {"PODZIELNA", tiny(u.divisible)}},
                    error))
            return false;
    }

    struct Country {
        const char *symbol;
        const char *name;
        int eu;
    };
    const Country countries[] = {{"PL", "Polska", 1},   {"DE", "Niemcy", 1},     {"CZ", "Czechy", 1},
                                 {"SK", "Słowacja", 1}, {"LT", "Litwa", 1},      {"LV", "Łotwa", 1},
                                 {"EE", "Estonia", 1},  {"AT", "Austria", 1},    {"FR", "Francja", 1},
                                 {"NL", "Holandia", 1}, {"IT", "Włochy", 1},     {"ES", "Hiszpania", 1},
                                 {"SE", "Szwecja", 1},  {"DK", "Dania", 1},      {"HU", "Węgry", 1},
                                 {"UA", "Ukraina", 0},  {"BY", "Białoruś", 0},   {"GB", "Wielka Brytania", 0},
                                 {"NO", "Norwegia", 0}, {"CH", "Szwajcaria", 0}, {"US", "Stany Zjednoczone", 0}};
    for (const Country &c : countries) {
        if (!insert(db, QStringLiteral("dbo.KRAJE"),
                    {{"SYM_KRAJU", txt(c.symbol)}, {"NAZWA", txt(c.name)}, {"CZY_UE", tiny(c.eu)}}, error))
            return false;
    }

    struct Option {
        int id;
        const char *code;
        const char *name;
        const char *def;
    };
    // Option ids are fixed; loadDemoData sets per-firm values for ids 1 and 2.
    const Option options[] = {{1, "LokalSiecZdjecArt", "Lokalizacja sieciowa zdjęć artykułów", ""},
                              {2, "DomyslnyMagazyn", "Magazyn domyślny", "1"},
                              {3, "RezerwujTowar", "Rezerwuj towar na zamówieniach od odbiorców", "1"},
                              {4, "WalutaSystemowa", "Waluta systemowa", "PLN"}};
    for (const Option &o : options) {
        if (!insert(db, QStringLiteral("dbo.POZYCJAKONFIG"),
                    {{"ID_POZYCJI", num(o.id)}, {"KOD", txt(o.code)}, {"NAZWA", txt(o.name)}, {"WARTOSC_DOMYSLNA", txt(o.def)}},
                    error))
            return false;
    }
    return true;
}

bool loadDemoData(Runner &db, QString *error)
{
    // A second fixed seed, separate from demoArticles. Draws go in this order: firm tax and REGON
    // numbers, then stock for each warehouse range, then contractor tax numbers. Changing how many
    // articles get stock therefore changes the contractors' numbers.
    QRandomGenerator rnd(5150u);

    // Firms: 1 and 2 keep warehouses in WF-MAG, 3 only its books.
    struct Firm {
        int id;
        const char *name, *fullName, *street, *post, *town;
        int mag;
    };
    const Firm firms[] = {
        {1, "Ostrolink", "Ostrolink Sp. z o.o.", "ul. Magazynowa 12", "05-800", "Pruszków", 1},
        {2, "Hurtownia Wisła", "Hurtownia Wisła Sp. z o.o.", "ul. Składowa 4", "87-100", "Toruń", 1},
        {3, "Biuro Rachunkowe Saldo", "Biuro Rachunkowe Saldo Agnieszka Lis", "ul. Długa 8", "00-238", "Warszawa", 0},
    };
    // Each firm takes one makeNip run and one REGON draw before its document types are written.
    // All firms have FK set; MAG follows the table.
    for (const Firm &f : firms) {
        const QString nip = makeNip(rnd);
        // REGON is a random nine-digit number from 140000000 to 140999998.
        if (!insert(db, QStringLiteral("dbo.FIRMA"),
                    {{"ID_FIRMY", num(f.id)},
                     {"NAZWA", txt(f.name)},
                     {"NAZWA_PELNA", txt(f.fullName)},
                     {"NIP", txt(dashedNip(nip))},
                     {"REGON", txt(QString::number(140000000 + rnd.bounded(999999)))},
                     {"ULICA_LOKAL", txt(f.street)},
                     {"KOD_POCZTOWY", txt(f.post)},
                     {"MIEJSCOWOSC", txt(f.town)},
                     {"MAG", tiny(f.mag)},
                     {"FK", tiny(1)}},
                    error))
            return false;
        // Firm types get ids firm * 100 + offset (101 to 107, 201 to 207, 301 to 307), which
        // docTypeId computes again further down.
        if (!insertDocTypes(db, f.id, error))
            return false;
    }

    struct Warehouse {
        int id, firm;
        const char *symbol, *name, *description;
    };
    const Warehouse warehouses[] = {
        {1, 1, "MAG", "Magazyn główny", "Magazyn główny w Pruszkowie, obsługuje sklep internetowy."},
        {2, 1, "POZ", "Magazyn Poznań", "Oddział w Poznaniu."},
        {3, 2, "HUR", "Magazyn hurtowy", "Magazyn hurtowni w Toruniu."},
    };
    for (const Warehouse &w : warehouses) {
        if (!insert(db, QStringLiteral("dbo.MAGAZYN"),
                    {{"ID_MAGAZYNU", num(w.id)},
                     {"ID_FIRMY", num(w.firm)},
                     {"SYMBOL", txt(w.symbol)},
                     {"NAZWA", txt(w.name)},
                     {"OPIS", txt(w.description)}},
                    error))
            return false;
    }

    // Numbering of customer orders: firm 1 monthly, with warehouse 2 numbering
    // its own orders yearly; firm 2 yearly with four-digit numbers.
    struct Format {
        int firm;
        int warehouse;
        const char *format;
        int period, p1, p2;
    };
    // A warehouse of 0 is stored as NULL and applies to the whole firm. The entry for warehouse 2
    // overrides firm 1's format for that warehouse only.
    const Format formats[] = {{1, 0, "ZO %N/%M/%R", 2, 0, 0}, {1, 2, "ZO/%S %N/%R", 1, 0, 1}, {2, 0, "ZO %N/%r", 1, 4, 0}};
    for (const Format &f : formats) {
        // The type id comes from docTypeId, so these rows rely on the firm's document types
        // written in the firm loop above (101 for firm 1, 201 for firm 2).
        if (!insert(db, QStringLiteral("dbo.FORMAT_NUMERACJI"),
                    {{"ID_FIRMY", num(f.firm)},
                     {"ID_TYPU", num(docTypeId(f.firm, "ZO"))},
                     {"ID_MAGAZYNU", f.warehouse > 0 ? num(f.warehouse) : nullValue()},
                     {"FORMAT", txt(f.format)},
                     {"OKRES_NUMERACJI", tiny(f.period)},
                     {"PARAMETR1", tiny(f.p1)},
                     {"PARAMETR2", tiny(f.p2)}},
                    error))
            return false;
    }

    struct PriceName {
        int id, firm;
        const char *name;
        const char *kind;
    };
    // Price ids match the PriceType lists below; firm 1 owns ids 1 to 5 and firm 2 owns 6 and 7.
    const PriceName priceNames[] = {{1, 1, "Detaliczna", "D"}, {2, 1, "Hurtowa A", "H"},   {3, 1, "Hurtowa B", "H"},
                                    {4, 1, "Hurtowa C", "H"},  {5, 1, "Ewidencyjna", "E"}, {6, 2, "Detaliczna", "D"},
                                    {7, 2, "Hurtowa", "H"}};
    for (const PriceName &p : priceNames) {
        if (!insert(db, QStringLiteral("dbo.CENA"),
                    {{"ID_CENY", num(p.id)}, {"ID_FIRMY", num(p.firm)}, {"NAZWA", txt(p.name)}, {"RODZAJ", txt(p.kind)}}, error))
            return false;
    }
    // Firm 1's levels as percentages of net retail. Level 5 at 68% equals the purchase price in
    // insertArticle, so its markup is 0.00.
    const QVector<PriceType> firm1Prices = {{1, 100}, {2, 92}, {3, 88}, {4, 85}, {5, 68}};
    // Firm 2's retail level sits above the generated retail price (105%), and its wholesale level
    // below (90%).
    const QVector<PriceType> firm2Prices = {{6, 105}, {7, 90}};

    // Operators, groups and rights. PWISNIEWSKI belongs only to an inactive
    // group and so has no rights to any firm.
    struct Operator {
        int id;
        const char *login, *name, *password;
        int group;
    };
    const Operator operators[] = {{1, "ADMIN", "Administrator systemu", "admin", 1},
                                  {2, "JKOWALSKI", "Kowalski Jan", "zażółć", 2},
                                  {3, "ANOWAK", "Nowak Anna", "Hurt2026!", 3},
                                  {4, "PWISNIEWSKI", "Wiśniewski Paweł", "haslo123", 4}};
    struct Group {
        int id;
        const char *name;
        int active;
        QVector<int> firms;
    };
    const Group groups[] = {{1, "Administratorzy", 1, {1, 2, 3}},
                            {2, "Sprzedaż internetowa", 1, {1}},
                            {3, "Hurtownia", 1, {2}},
                            {4, "Byli pracownicy", 0, {1, 2}}};
    const char *rights[] = {"ZAMOWIENIA_ODB", "ARTYKULY", "KONTRAHENCI", "DOK_MAGAZYNOWE"};
    // Each group gets one access row per firm and right: 4 rights times 3, 1, 1 and 2 firms gives
    // 28 rows. The administrator group gets level 3 and every other group level 2. An inactive
    // group still receives rows.
    for (const Group &g : groups) {
        if (!insert(db, QStringLiteral("dbo.GRUPAUZYTKOWNIKOW"),
                    {{"ID_GRUPY", num(g.id)}, {"NAZWA", txt(g.name)}, {"CZY_AKTYWNA", tiny(g.active)}}, error))
            return false;
        for (int firm : g.firms) {
            for (const char *right : rights) {
                if (!insert(db, QStringLiteral("dbo.DOSTEP"),
                            {{"ID_GRUPY", num(g.id)},
                             {"ID_FIRMY", num(firm)},
                             {"KOD_UPRAWNIENIA", txt(right)},
                             {"POZIOM", tiny(g.id == 1 ? 3 : 2)}},
                            error))
                    return false;
            }
        }
    }
    // Groups are written before operators because each operator's membership row refers to a group
    // id.
    for (const Operator &o : operators) {
        if (!insert(db, QStringLiteral("dbo.UZYTKOWNIK"),
                    {{"ID_UZYTKOWNIKA", num(o.id)},
                     {"IDENTYFIKATOR", txt(o.login)},
                     {"NAZWISKO_IMIE", txt(o.name)},
                     {"HASLO", txt(wfmagPasswordHash(o.id, s(o.password)))},
                     {"AKTYWNY", tiny(1)}},
                    error))
            return false;
        // Each operator belongs to exactly one group, taken from the operator table.
        if (!insert(db, QStringLiteral("dbo.UZYTKOWNIKGRUPY"), {{"ID_UZYTKOWNIKA", num(o.id)}, {"ID_GRUPY", num(o.group)}},
                    error))
            return false;
    }

    // Firm options: photos are kept in the database (no network share).
    for (int firm : {1, 2}) {
        // For each firm, option 1 gets an empty value and option 2 a warehouse id that the firm
        // owns: 1 for firm 1, 3 for firm 2.
        if (!insert(db, QStringLiteral("dbo.INTERFIRMAPOZYCJA"),
                    {{"ID_FIRMY", num(firm)}, {"ID_POZYCJI", num(1)}, {"WARTOSC", txt("")}}, error)
            || !insert(db, QStringLiteral("dbo.INTERFIRMAPOZYCJA"),
                       {{"ID_FIRMY", num(firm)}, {"ID_POZYCJI", num(2)}, {"WARTOSC", txt(firm == 1 ? "1" : "3")}}, error))
            return false;
    }

    // Category trees and articles. Warehouse 1 holds all 300 articles, the
    // Poznań warehouse the first 80 of them, the wholesaler 40 of its own.
    const QVector<ArticleRow> articles = demoArticles();
    // Services become ArticleRow values with unit 4 and the service flag set. This flag makes
    // insertArticle store them as "Usługa" with zero stock minimum and purchase price.
    QVector<ArticleRow> services;
    for (const Service &sv : kServices) {
        ArticleRow a;
        a.index = s(sv.index);
        a.name = s(sv.name);
        a.description = s(sv.description);
        a.vat = s(sv.vat);
        a.vatPercent = vatPercentOf(a.vat);
        a.unit = 4;
        a.netRetail = sv.net;
        a.service = true;
        services << a;
    }
    struct Range {
        int warehouse;
        int first, count;
        const QVector<PriceType> *prices;
    };
    // Each range is a warehouse, a first article position, a count and a price list. The
    // wholesaler's range takes positions 200 to 239, priced with firm 2's levels.
    const Range ranges[] = {{1, 0, demo::kArticleCount, &firm1Prices}, {2, 0, 80, &firm1Prices}, {3, 200, 40, &firm2Prices}};
    QHash<int, QHash<QString, int>> trees;
    // Stock given to warehouse 1, kept by catalogue index so that reserved orders below can raise
    // it.
    QHash<QString, qint64> stockWarehouse1;
    for (const Range &r : ranges) {
        QHash<QString, int> tree;
        // The tree is rebuilt for every warehouse, and the ids read back are only valid for
        // articles of that warehouse.
        if (!insertTree(db, r.warehouse, &tree, error))
            return false;
        trees.insert(r.warehouse, tree);
        for (int n = r.first; n < r.first + r.count; ++n) {
            const ArticleRow &a = articles[n];
            // Stock is drawn in article order within each range, and ranges run in table order, so
            // the sequence of rnd draws is fixed.
            const qint64 stock = stockFor(rnd, a, n + r.warehouse);
            if (r.warehouse == 1)
                stockWarehouse1.insert(a.index, stock);
            // The category is the leaf's level-3 node in this warehouse's tree. If it were missing
            // the lookup would give 0 and the article would get no category.
            if (!insertArticle(db, r.warehouse, a, tree.value(s(kLeaves[a.leaf].code3)), stock, *r.prices, error))
                return false;
        }
        for (const ArticleRow &sv : std::as_const(services)) {
            // The wholesaler's warehouse gets only the transport service; the other services are
            // skipped for it.
            if (r.warehouse == 3 && sv.index != s(demo::transportIndex()))
                continue;
            // The assembly service goes under the assembly node, and every other service under the
            // transport and fees node.
            const QString node =
                sv.index == QLatin1String("USL-MONTAZ") ? QStringLiteral("006002001") : QStringLiteral("006001001");
            if (!insertArticle(db, r.warehouse, sv, tree.value(node), 0, *r.prices, error))
                return false;
        }
    }

    // Photos of the first articles; ART-0001 has two.
    for (int n = 0; n < 12; ++n) {
        const ArticleRow &a = articles[n];
        // Only the first article gets a second view (v = 1); the others get a single picture.
        const int views = n == 0 ? 2 : 1;
        for (int v = 0; v < views; ++v) {
            // Width cycles through 48, 64 and 80 with n % 3, and height is always 48. Red rises by
            // 17 and green falls by 11 per article; blue is 90 for the main view and 210 for the
            // back view.
            const QByteArray png =
                makePng(48 + 16 * (n % 3), 48, quint8(40 + n * 17), quint8(200 - n * 11), quint8(90 + v * 120));
            // Photo rows are keyed by catalogue index, not by article id. The first view is marked
            // as default and gets the plain file name; the second view's name ends in "_tyl".
            if (!insert(
                    db, QStringLiteral("dbo.ARTYKUL_BLOB"),
                    {{"INDEKS_KATALOGOWY", txt(a.index)},
                     {"NAZWA", txt(QStringLiteral("%1%2.png").arg(a.index.toLower(), v ? QStringLiteral("_tyl") : QString()))},
                     {"OPIS", txt(v ? QStringLiteral("Widok z tyłu") : QStringLiteral("Zdjęcie główne"))},
                     {"DOMYSLNE", tiny(v == 0 ? 1 : 0)},
                     {"ZDJECIE", binaryValue(png)}},
                    error))
                return false;
        }
    }

    // Contractors with valid tax numbers (the retail collector has none).
    for (const Contractor &c : kContractors) {
        QString nip, nipl;
        // German contractors get a country-prefixed number of nine digits (200000000 to
        // 299999998), stored in both columns.
        if (qstrcmp(c.country, "DE") == 0) {
            nipl = QStringLiteral("DE%1").arg(200000000 + rnd.bounded(99999999));
            nip = nipl;
        } else if (c.id != demo::kDefaultContractorId && c.id != 16) {
            nipl = makeNip(rnd);
            nip = dashedNip(nipl);
        }
        // Every contractor gets group 1 and classification 1. Empty province, e-mail, phone and
        // remarks become NULL by testing the first character of the C string.
        if (!insert(db, QStringLiteral("dbo.KONTRAHENT"),
                    {{"ID_KONTRAHENTA", num(c.id)},
                     {"ID_FIRMY", num(c.firm)},
                     {"KOD_KONTRAHENTA", txt(c.code)},
                     {"NAZWA", txt(c.name)},
                     {"NAZWA_PELNA", txt(c.fullName)},
                     {"NIP", nip.isEmpty() ? nullValue(SqlType::VarChar) : txt(nip)},
                     {"NIPL", nipl.isEmpty() ? nullValue(SqlType::VarChar) : txt(nipl)},
                     {"ULICA_LOKAL", txt(c.street)},
                     {"KOD_POCZTOWY", txt(c.postCode)},
                     {"MIEJSCOWOSC", txt(c.town)},
                     {"WOJEWODZTWO", *c.province ? txt(c.province) : nullValue(SqlType::VarChar)},
                     {"SYM_KRAJU", txt(c.country)},
                     {"ADRES_EMAIL", *c.email ? txt(c.email) : nullValue(SqlType::VarChar)},
                     {"TELEFON", *c.phone ? txt(c.phone) : nullValue(SqlType::VarChar)},
                     {"ODBIORCA", tiny(c.recipient)},
                     {"DOSTAWCA", tiny(c.supplier)},
                     {"ID_GRUPY", num(1)},
                     {"ID_KLASYFIKACJI", num(1)},
                     {"UWAGI", *c.remarks ? txt(c.remarks) : nullValue(SqlType::VarChar)}},
                    error))
            return false;
    }

    // Two earlier customer orders of warehouse 1: one realised (invoice and
    // goods issue), one waiting with its goods reserved.
    Rows rows;
    // Looks up an article id in warehouse 1 by catalogue index, reusing the shared rows buffer. It
    // returns false both when the query fails and when no row matches.
    auto articleId = [&](const QString &index, qint64 *id) {
        if (!select(db, QStringLiteral("select ID_ARTYKULU from dbo.ARTYKUL where ID_MAGAZYNU = 1 and INDEKS_KATALOGOWY = @i"),
                    {param(QStringLiteral("@i"), txt(index))}, &rows, error))
            return false;
        *id = rows.isEmpty() ? 0 : toInt(rows[0][0]);
        return *id > 0;
    };
    struct Line {
        int article;
        qint64 qty;
    };
    struct PastOrder {
        int contractor;
        QDate date;
        int number;
        bool realised;
        QVector<Line> lines;
        const char *remarks;
    };
    // Article numbers in the lines are positions in the generated articles vector, all below 80.
    // Quantities are whole units.
    const PastOrder past[] = {
        {2, QDate(2026, 11, 5), 1, true, {{0, 2}, {14, 1}}, "Zamówienie telefoniczne, odbiór własny."},
        {3, QDate(2026, 11, 20), 2, false, {{2, 5}, {40, 3}}, "Dostawa po 1 grudnia."},
    };
    // Both past orders use firm 1's order type, which is 101.
    const int zoType = docTypeId(1, "ZO");
    int documentNo = 0;
    for (const PastOrder &o : past) {
        // Totals in hundredths. Gross is rounded per unit before multiplying by quantity, so it
        // can differ from grossOf applied to the total net.
        qint64 net = 0, gross = 0;
        for (const Line &l : o.lines) {
            net += articles[l.article].netRetail * l.qty;
            gross += grossOf(articles[l.article].netRetail, articles[l.article].vatPercent) * l.qty;
        }
        const int day = toWfmagDate(o.date);
        // Number in the form "ZO number/MM/YYYY", with the month padded to two digits, matching
        // firm 1's firm-wide format "ZO %N/%M/%R".
        const QString number =
            QStringLiteral("ZO %1/%2/%3").arg(o.number).arg(o.date.month(), 2, 10, QLatin1Char('0')).arg(o.date.year());
        // A realised order is stored with state "Z" and a waiting one with "N". Format and period
        // are copied from firm 1's firm-wide numbering row.
        if (!insert(db, QStringLiteral("dbo.ZAMOWIENIE"),
                    {{"ID_FIRMY", num(1)},
                     {"ID_MAGAZYNU", num(1)},
                     {"ID_KONTRAHENTA", num(o.contractor)},
                     {"ID_TYPU", num(zoType)},
                     {"TYP", tiny(1)},
                     {"NUMER", txt(number)},
                     {"NR_ZAMOWIENIA", num(o.number)},
                     {"AUTONUMER", tiny(1)},
                     {"FORMAT_NUMERACJI", txt("ZO %N/%M/%R")},
                     {"OKRES_NUMERACJI", tiny(2)},
                     {"DATA", num(day)},
                     {"DATA_REALIZACJI", num(day + 7)},
                     {"FLAGA_STANU", tiny(1)},
                     {"STAN_REALIZ", txt(o.realised ? "Z" : "N")},
                     {"BRUTTO_NETTO", txt("Netto")},
                     {"WARTOSC_NETTO", amount(net)},
                     {"WARTOSC_BRUTTO", amount(gross)},
                     {"SYM_WAL", txt("")},
                     {"UWAGI", txt(o.remarks)}},
                    error))
            return false;
        // Reads the new order id back by its number within firm 1. If nothing is found, the id is
        // 0 and the lines are still written with it.
        if (!select(db, QStringLiteral("select ID_ZAMOWIENIA from dbo.ZAMOWIENIE where NUMER = @n and ID_FIRMY = 1"),
                    {param(QStringLiteral("@n"), txt(number))}, &rows, error))
            return false;
        const qint64 orderId = rows.isEmpty() ? 0 : toInt(rows[0][0]);

        qint64 invoiceId = 0, issueId = 0;
        if (o.realised) {
            // One counter numbers both the invoice and the goods issue, so the two documents of
            // one order share the same suffix.
            ++documentNo;
            const QString suffix =
                QStringLiteral("%1/%2/%3").arg(documentNo).arg(o.date.month(), 2, 10, QLatin1Char('0')).arg(o.date.year());
            if (!insert(db, QStringLiteral("dbo.DOKUMENT_HANDLOWY"),
                        {{"ID_FIRMY", num(1)},
                         {"ID_KONTRAHENTA", num(o.contractor)},
                         {"TYP_DOKUMENTU", txt("s")},
                         {"NUMER", txt(QStringLiteral("FS ") + suffix)},
                         {"DATA_WYSTAWIENIA", num(day + 2)},
                         {"DATA_SPRZEDAZY", num(day + 2)},
                         {"WARTOSC_NETTO", amount(net)},
                         {"WARTOSC_BRUTTO", amount(gross)},
                         {"SYM_WAL", txt("")}},
                        error))
                return false;
            // Takes the highest invoice id as the one just inserted. This holds only while nothing
            // else writes to the table between these two steps.
            if (!select(db, QStringLiteral("select max(ID_DOKUMENTU_HANDLOWEGO) from dbo.DOKUMENT_HANDLOWY"), {}, &rows, error))
                return false;
            invoiceId = toInt(rows[0][0]);
            // The goods issue uses firm 1's issue type (104), refers back to the invoice, and
            // carries the same totals.
            if (!insert(db, QStringLiteral("dbo.DOKUMENT_MAGAZYNOWY"),
                        {{"ID_FIRMY", num(1)},
                         {"ID_MAGAZYNU", num(1)},
                         {"ID_TYPU", num(docTypeId(1, "WZ"))},
                         {"ID_KONTRAHENTA", num(o.contractor)},
                         {"ID_DOKUMENTU_HANDLOWEGO", num(invoiceId)},
                         {"RODZAJ_DOKUMENTU", txt("WZ")},
                         {"NUMER", txt(QStringLiteral("WZ ") + suffix)},
                         {"DATA", num(day + 2)},
                         {"WARTOSC_NETTO", amount(net)},
                         {"WARTOSC_BRUTTO", amount(gross)}},
                        error))
                return false;
            if (!select(db, QStringLiteral("select max(ID_DOK_MAGAZYNOWEGO) from dbo.DOKUMENT_MAGAZYNOWY"), {}, &rows, error))
                return false;
            issueId = toInt(rows[0][0]);
        }

        // Line numbers restart at 1 for each order.
        int lp = 0;
        for (const Line &l : o.lines) {
            const ArticleRow &a = articles[l.article];
            qint64 artId = 0;
            // An article missing from warehouse 1 stops the whole load.
            if (!articleId(a.index, &artId))
                return false;
            // Quantities are stored in hundredths like stock: 2 units become 200, which is "2.00".
            const qint64 qty = l.qty * 100;
            // A realised line is fully fulfilled with nothing reserved; a waiting line reserves
            // its whole quantity. The unit text follows the article: packs for sale unit 3, kg for
            // unit 2, pieces otherwise.
            if (!insert(db, QStringLiteral("dbo.POZYCJA_ZAMOWIENIA"),
                        {{"ID_ZAMOWIENIA", num(orderId)},
                         {"LP", num(++lp)},
                         {"ID_ARTYKULU", num(artId)},
                         {"KOD_VAT", txt(a.vat)},
                         {"ZAMOWIONO", quantity(qty)},
                         {"ZREALIZOWANO", quantity(o.realised ? qty : 0)},
                         {"ZAREZERWOWANO", quantity(o.realised ? 0 : qty)},
                         {"DO_REZERWACJI", quantity(o.realised ? 0 : qty)},
                         {"CENA_NETTO", price(a.netRetail)},
                         {"CENA_BRUTTO", price(grossOf(a.netRetail, a.vatPercent))},
                         {"PRZELICZNIK", decimalValue(QStringLiteral("1"), 16, 6)},
                         {"JEDNOSTKA", txt(a.saleUnit == 3 ? "opak." : (a.unit == 2 ? "kg" : "szt."))}},
                        error))
                return false;
            // For a realised order, each line also gets an issue position and a row in the link
            // table tying the order position to it.
            if (o.realised) {
                if (!insert(db, QStringLiteral("dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO"),
                            {{"ID_DOK_MAGAZYNOWEGO", num(issueId)},
                             {"ID_ARTYKULU", num(artId)},
                             {"ILOSC", quantity(qty)},
                             {"CENA_NETTO", price(a.netRetail)},
                             {"CENA_BRUTTO", price(grossOf(a.netRetail, a.vatPercent))},
                             {"KOD_VAT", txt(a.vat)}},
                            error))
                    return false;
                // Both max() reads come right after the inserts they refer to, with no other
                // position inserted in between, so they return the rows of this line.
                if (!select(db, QStringLiteral("select max(ID_POZ_DOK_MAG) from dbo.POZYCJA_DOKUMENTU_MAGAZYNOWEGO"), {}, &rows,
                            error))
                    return false;
                const qint64 docPos = toInt(rows[0][0]);
                if (!select(db, QStringLiteral("select max(ID_POZ_ZAMOWIENIA) from dbo.POZYCJA_ZAMOWIENIA"), {}, &rows, error))
                    return false;
                if (!insert(db, QStringLiteral("dbo.TABELA_POWIAZAN_ZAMOWIEN"),
                            {{"ID_ZAMOWIENIA", num(orderId)},
                             {"ID_POZ_ZAMOWIENIA", num(toInt(rows[0][0]))},
                             {"ID_POZ_DOK_MAG", num(docPos)},
                             {"ILOSC", quantity(qty)}},
                            error))
                    return false;
            } else {
                // Stock that is reserved must exist: top it up if the generated stock is too small.
                const qint64 stock = stockWarehouse1.value(a.index);
                // Adds the reserved quantity and sets stock to at least twice the order quantity:
                // 5 units on an article that drew 0 stock give STAN = max(0, 1000) = 1000, which
                // is 10.00. The figure recorded in stockWarehouse1 is not updated.
                if (!db.run(QStringLiteral("update dbo.ARTYKUL set ZAREZERWOWANO = ZAREZERWOWANO + @q, STAN = @s"
                                           " where ID_ARTYKULU = @a"),
                            {param(QStringLiteral("@q"), quantity(qty)),
                             param(QStringLiteral("@s"), quantity(qMax(stock, qty * 2))),
                             param(QStringLiteral("@a"), num(artId))})) {
                    if (error)
                        *error = db.error();
                    return false;
                }
            }
        }
    }
    // Firm 1's firm-wide order counter is stored with last number 2, matching the two orders just
    // written, so numbering continues from there.
    if (!insert(db, QStringLiteral("dbo.LICZNIK_NUMERACJI"),
                {{"ID_FIRMY", num(1)},
                 {"ID_TYPU", num(zoType)},
                 {"ID_MAGAZYNU", num(0)},
                 {"OKRES", txt("2026-11")},
                 {"OSTATNI_NUMER", num(2)}},
                error))
        return false;
    return true;
}

} // namespace wfmag::detail
