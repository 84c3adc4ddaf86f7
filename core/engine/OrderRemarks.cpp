#include "core/engine/OrderRemarks.h"

#include "core/erp/WFMagText.h"
#include "core/shop/webapi/SoapCatalogue.h"

#include <QLocale>
#include <QStringList>
#include <QVector>

#include <algorithm>

namespace OrderRemarks {

namespace {

const QString kEol = QStringLiteral("\r\n");
const QChar kEllipsis(0x2026); // "…", in code page 1250

// One line of an address block: its fixed text around up to three values.
struct Line {
    QString format; // "%1", "%2", "%3" stand for the values
    QVector<int> values;
};

struct Layout {
    QVector<QString> values;
    QVector<Line> lines;
    QString tail;       // the starred lines, never cut
    int lineBreaks = 0; // in the shop's values, made spaces
};

// A value from the shop on one line: every line break (CR LF as one, CR, LF,
// and the other breaks Unicode knows: VT, FF, NEL, LS, PS) becomes a space,
// so that only the program starts lines of the remarks. breaks counts them.
QString oneLine(const QString &value, int &breaks)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        switch (c) {
        case u'\r':
            if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
            Q_FALLTHROUGH();
        case u'\n':
        case u'\v':
        case u'\f':
        case u'\u0085':
        case u'\u2028':
        case u'\u2029':
            out += QLatin1Char(' ');
            ++breaks;
            break;
        default: out += value.at(i);
        }
    }
    return out;
}

void addBlock(Layout &layout, const QString &title, const QString &country, const QString &name, const QString &surname,
              const QString &street, const QString &house, const QString &flat, const QString &code, const QString &town,
              const QString &phone, const QString &company, const QString &vatNumber)
{
    const auto value = [&layout](const QString &v) {
        layout.values.append(oneLine(v, layout.lineBreaks));
        return int(layout.values.size() - 1);
    };
    layout.lines.append({title, {}});
    layout.lines.append({QStringLiteral("Firma: %1"), {value(company)}});
    layout.lines.append({QStringLiteral("NIP: %1"), {value(vatNumber)}});
    layout.lines.append({QStringLiteral("Miejscowość: %1, %2"), {value(code), value(town)}});
    layout.lines.append({QStringLiteral("Ulica: %1 %2/%3"), {value(street), value(house), value(flat)}});
    layout.lines.append({QStringLiteral("Kraj: %1"), {value(country)}});
    layout.lines.append({QStringLiteral("Imię i nazwisko: %1 %2"), {value(name), value(surname)}});
    layout.lines.append({QStringLiteral("Telefon: %1"), {value(phone)}});
}

QString render(const Layout &layout, const QVector<QString> &values)
{
    QString text;
    for (const Line &line : layout.lines) {
        QString s = line.format;
        // Filled in one pass, so a value holding "%2" stays as it is.
        if (line.values.size() == 1)
            s = s.arg(values[line.values[0]]);
        else if (line.values.size() == 2)
            s = s.arg(values[line.values[0]], values[line.values[1]]);
        else if (line.values.size() == 3)
            s = s.arg(values[line.values[0]], values[line.values[1]], values[line.values[2]]);
        text += s + kEol;
    }
    return text + layout.tail;
}

// The largest cap for which the values, each cut to at most cap characters,
// take no more than budget characters together.
int capFor(const QVector<QString> &values, int budget)
{
    int low = 0;
    int high = 0;
    for (const QString &v : values)
        high = std::max(high, int(v.size()));
    const auto total = [&values](int cap) {
        qint64 sum = 0;
        for (const QString &v : values)
            sum += std::min(int(v.size()), cap);
        return sum;
    };
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (total(mid) <= budget)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

} // namespace

Text Build(const stwebapi::GetOrderResponse &o, int maxLength)
{
    Layout layout;
    addBlock(layout, QStringLiteral("--------------------- Dane odbiorcy -------------------"),
             o.order_user_data_delivery_country(), o.order_user_data_delivery_name(), o.order_user_data_delivery_surname(),
             o.order_user_data_delivery_street(), o.order_user_data_delivery_house(), o.order_user_data_delivery_flat(),
             o.order_user_data_delivery_code(), o.order_user_data_delivery_town(), o.order_user_data_delivery_phone(),
             o.order_user_data_delivery_company(), o.order_user_data_delivery_vat_number());
    addBlock(layout, QStringLiteral("--------------------- Dane płatnika -------------------"),
             o.order_user_data_billing_country(), o.order_user_data_billing_name(), o.order_user_data_billing_surname(),
             o.order_user_data_billing_street(), o.order_user_data_billing_house(), o.order_user_data_billing_flat(),
             o.order_user_data_billing_code(), o.order_user_data_billing_town(), o.order_user_data_billing_phone(),
             o.order_user_data_billing_company(), o.order_user_data_billing_vat_number());
    const double cost = o.order_delivery_cost();
    if (cost != 0)
        layout.tail += kEol + QStringLiteral(" *** Koszt dostawy: ") + QLocale().toString(cost, 'f', 2);
    layout.tail += kEol + QStringLiteral(" *** Numer zamówienia w SOTEeSKLEP: ") + oneLine(o.number(), layout.lineBreaks);

    Text result;
    result.lineBreaks = layout.lineBreaks;
    int replaced = 0;
    for (QString &v : layout.values) {
        int n = 0;
        v = WFMagText::ToCodePage1250(v, &n);
        replaced += n;
    }
    int n = 0;
    layout.tail = WFMagText::ToCodePage1250(layout.tail, &n);
    replaced += n;
    result.replaced = replaced;

    result.text = render(layout, layout.values);
    if (result.text.size() <= maxLength)
        return result;

    result.shortened = true;
    int valuesLength = 0;
    for (const QString &v : std::as_const(layout.values))
        valuesLength += int(v.size());
    const int fixed = int(result.text.size()) - valuesLength;
    const int budget = maxLength - fixed;
    if (budget >= 0) {
        const int cap = capFor(layout.values, budget);
        QVector<QString> cut = layout.values;
        for (QString &v : cut)
            if (v.size() > cap)
                v = cap > 0 ? v.left(cap - 1) + kEllipsis : QString();
        result.text = render(layout, cut);
        return result;
    }
    // Not even the labels fit beside the starred lines: the starred lines
    // first, then as much of the blocks as there is room for.
    const QString blocks = render(layout, QVector<QString>(layout.values.size()));
    const QString tail = layout.tail.right(maxLength);
    result.text = blocks.left(std::max(0, maxLength - int(tail.size()))) + tail;
    return result;
}

QString LogText(const Text &remarks, const QString &orderNumber)
{
    QStringList notes;
    if (remarks.lineBreaks > 0)
        notes << QStringLiteral("podziały wierszy w danych ze sklepu (%1) zastąpiono w uwagach spacjami").arg(remarks.lineBreaks);
    if (remarks.replaced > 0)
        notes << QStringLiteral("znaki, których WF-MAG nie zapisze (%1), zastąpiono w uwagach").arg(remarks.replaced);
    if (remarks.shortened)
        notes << QStringLiteral("uwagi skrócono do %1 znaków kosztem danych adresowych").arg(kMaxLength);
    if (notes.isEmpty())
        return QString();
    int breaks = 0; // the number as the remarks give it, on one line of the log
    return QStringLiteral("Zamówienie %1: %2.").arg(oneLine(orderNumber, breaks), notes.join(QStringLiteral("; ")));
}

} // namespace OrderRemarks
