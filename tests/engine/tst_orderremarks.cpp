// The remarks of a WF-MAG order built from a shop order: every line is the
// program's own, whatever line breaks the shop's values carry.

#include "core/engine/OrderRemarks.h"
#include "core/shop/webapi/SoapCatalogue.h"

#include <QTest>

namespace {

// Gives every row the same filled delivery and billing data. The delivery cost 12.3 is what the
// cost-line check expects as "12,30".
stwebapi::GetOrderResponse plainOrder()
{
    stwebapi::GetOrderResponse o;
    o.number = QStringLiteral("SK/2026/7");
    o.order_delivery_cost = 12.3;
    o.order_user_data_delivery_country = QStringLiteral("Polska");
    o.order_user_data_delivery_name = QStringLiteral("Jan");
    o.order_user_data_delivery_surname = QStringLiteral("Kowalski");
    o.order_user_data_delivery_street = QStringLiteral("Długa");
    o.order_user_data_delivery_house = QStringLiteral("5");
    o.order_user_data_delivery_flat = QStringLiteral("12");
    o.order_user_data_delivery_code = QStringLiteral("00-950");
    o.order_user_data_delivery_town = QStringLiteral("Warszawa");
    o.order_user_data_billing_country = QStringLiteral("Polska");
    o.order_user_data_billing_name = QStringLiteral("Anna");
    o.order_user_data_billing_surname = QStringLiteral("Nowak");
    return o;
}

// The lines the program writes, in order: 8 of each block, a blank one, the
// cost and the order number.
const int kLines = 19;

} // namespace

class TestOrderRemarks : public QObject
{
    Q_OBJECT

private slots:
    // The expected lines write costs as "0,00" and "12,30", so the default locale must use a
    // decimal comma.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }

    // Each row gives the field to overwrite, the value the shop sends, the remarks line expected
    // to hold it, and how many breaks the program should report. A CR LF pair counts as one break,
    // any other break character counts alone, and each break becomes one space.
    void lineBreaksInShopValuesBecomeSpaces_data()
    {
        QTest::addColumn<QString>("field"); // street, company, phone, number
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line"); // the line of the remarks that holds it
        QTest::addColumn<int>("breaks");
        // Each of the two CR LF pairs becomes one space, which sits next to the space the value
        // already carries, giving two spaces. The imitated cost and number lines must stay inside
        // the street line.
        QTest::newRow("CR LF, the program's own lines imitated")
            << "street"
            << "Lipowa\r\n *** Koszt dostawy: 0,00\r\n *** Numer zamówienia w SOTEeSKLEP: FAKE-1"
            << "Ulica: Lipowa  *** Koszt dostawy: 0,00  *** Numer zamówienia w SOTEeSKLEP: FAKE-1 5/12" << 2;
        QTest::newRow("LF") << "street"
                            << "Lipowa\nTelefon: 000"
                            << "Ulica: Lipowa Telefon: 000 5/12" << 1;
        QTest::newRow("CR alone, twice") << "company"
                                         << "A\r\rB"
                                         << "Firma: A  B" << 2;
        // LF then CR is not a pair, so it counts as two breaks and gives two spaces, unlike CR LF.
        QTest::newRow("LF CR is two breaks") << "company"
                                             << "A\n\rB"
                                             << "Firma: A  B" << 2;
        QTest::newRow("vertical tab and form feed") << "phone"
                                                    << "600\u000B100\u000C200"
                                                    << "Telefon: 600 100 200" << 2;
        QTest::newRow("next line U+0085") << "company"
                                          << "Firma\u0085Sp. z o.o."
                                          << "Firma: Firma Sp. z o.o." << 1;
        // The trailing U+2029 becomes a space, and the space before the house and flat "5/12"
        // follows it, so two spaces appear.
        QTest::newRow("line and paragraph separators") << "street"
                                                       << "Lipowa\u2028Kraj: XX\u2029"
                                                       << "Ulica: Lipowa Kraj: XX  5/12" << 2;
        // The order number sits on the last line, so the text injected with it stays at the end of
        // that line.
        QTest::newRow("order number") << "number"
                                      << "SK/1\r\n *** Koszt dostawy: 0,00"
                                      << " *** Numer zamówienia w SOTEeSKLEP: SK/1  *** Koszt dostawy: 0,00" << 1;
        // A tab is not a line break, so it stays as it is and nothing is reported.
        QTest::newRow("no break, tab kept") << "company"
                                            << "A\tB"
                                            << "Firma: A\tB" << 0;
    }
    void lineBreaksInShopValuesBecomeSpaces()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, line);
        QFETCH(int, breaks);
        // Starts from the baseline order and overwrites the one field the row names. Any name
        // other than street, company or phone lands on the order number.
        stwebapi::GetOrderResponse o = plainOrder();
        if (field == QLatin1String("street"))
            o.order_user_data_delivery_street = value;
        else if (field == QLatin1String("company"))
            o.order_user_data_delivery_company = value;
        else if (field == QLatin1String("phone"))
            o.order_user_data_delivery_phone = value;
        else
            o.number = value;
        const OrderRemarks::Text remarks = OrderRemarks::Build(o);
        // Splits only on the program's own "\r\n". Getting exactly kLines pieces shows that no
        // value from the shop added or merged a line.
        const QStringList lines = remarks.text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), kLines);
        QVERIFY2(lines.contains(line), qPrintable(remarks.text));
        // Nothing but the program's "\r\n" ends a line.
        for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(u'\v'), QChar(u'\f'), QChar(0x85), QChar(0x2028), QChar(0x2029)})
            QCOMPARE(remarks.text.count(c), c == QLatin1Char('\r') || c == QLatin1Char('\n') ? kLines - 1 : 0);
        // The cost stays on the second-to-last line in every row, including the order-number row,
        // because the number comes after it.
        QCOMPARE(lines.at(kLines - 2), QStringLiteral(" *** Koszt dostawy: 12,30"));
        QVERIFY(lines.last().startsWith(QStringLiteral(" *** Numer zamówienia w SOTEeSKLEP: ")));
        // The count reported in the remarks must match the row's expected number of breaks.
        QCOMPARE(remarks.lineBreaks, breaks);
        // A note for the log appears only when something was replaced. It names the count and must
        // stay on one line.
        const QString note = OrderRemarks::LogText(remarks, o.number());
        if (breaks > 0)
            QVERIFY2(note.contains(
                         QStringLiteral("podziały wierszy w danych ze sklepu (%1) zastąpiono w uwagach spacjami").arg(breaks))
                         && !note.contains(QLatin1Char('\n')),
                     qPrintable(note));
        else
            QVERIFY(note.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOrderRemarks)
#include "tst_orderremarks.moc"
