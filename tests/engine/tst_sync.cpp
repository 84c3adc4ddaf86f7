/*
 * Qt Test cases for the integration engine's link records, product update passes, exports to the
 * shop and background scheduler. They run against a staged WF-MAG database and a shop sandbox that
 * records web API requests and can be told to fail, delay or expire them. initTestCase seeds three
 * articles, TST-1 to TST-3, with net prices of 100 - 10 × price kind and links them to three shop
 * products; most update tests first put the shop rows back with resetShopProducts. Each test
 * drives TIntegratorClass, TBulkSync or the scheduler on m_stage's data module, then checks shop
 * tables, recorded requests, error text and tray balloons. All tests share the same databases and
 * data module, so several restore settings, faults, triggers and hooks before their checks, and
 * cleanup unlinks the products listed in m_unlinkAfter.
 */
#include "core/engine/ExportParamsRules.h"
#include "core/engine/ITrayNotifier.h"
#include "core/engine/SyncCompare.h"
#include "core/engine/TMissingArtsTable.h"
#include "core/erp/WFMagFunctions.h"
#include "tests/engine/EngineStage.h"

#include <QDir>
#include <QFile>
#include "core/engine/TBulkSync.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TSyncSwitches.h"

#include <QSqlRecord>
#include <QSqlError>
#include "core/shop/webapi/TSoteSOAP.h"
#include "tests/support/TestMariaDb.h"
#include <QTest>
#include <QTimer>

namespace {

// One balloon as RecordingTray received it. The shown duration is checked on arrival and not
// stored.
struct Balloon {
    QString title, text;
    ITrayNotifier::Icon icon;
};

// A tray notifier that keeps every balloon it is asked to show, so tests can check titles, texts,
// icons and the order they came in.
class RecordingTray : public ITrayNotifier
{
public:
    // Kept in arrival order. Tests index into it (balloons[2] is the third) and clear it between
    // phases.
    QList<Balloon> balloons;
    void ShowBalloon(const QString &title, const QString &text, Icon icon, int milliseconds) override
    {
        // Every balloon is expected to last 60000 ms. On a mismatch QCOMPARE marks the test failed
        // and returns from this function, so that balloon is not recorded.
        QCOMPARE(milliseconds, 60000);
        balloons.append({title, text, icon});
    }
};

// Fixture: three WF-MAG articles of our own in warehouse 1 (TST-1 also in
// warehouse 3) and three shop products linked to them.
const char *const kWfmagFixture =
    "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, OPIS, PRODUCENT, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN, ZAREZERWOWANO)"
    " values (1, 'TST-1', 'Wiertarka udarowa', 'Opis wiertarki', 'Bosch', 1, '23', '23', 10, 2)\n"
    "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, OPIS, PRODUCENT, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN, ZAREZERWOWANO)"
    " values (3, 'TST-1', 'Wiertarka udarowa', 'Opis wiertarki', 'Bosch', 1, '23', '23', 7, 0)\n"
    "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, OPIS, PRODUCENT, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN, ZAREZERWOWANO)"
    " values (1, 'TST-2', 'młotek ślusarski', 'Opis młotka', 'Nowy Producent Sp. z o.o.', 1, '8', '8', 3, 0)\n"
    "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, OPIS, PRODUCENT, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN, ZAREZERWOWANO)"
    " values (1, 'TST-3', 'Klucz', NULL, NULL, 1, '23', '23', 0, 0)\n"
    "insert into dbo.CENA_ARTYKULU (ID_ARTYKULU, ID_CENY, CENA_NETTO, CENA_BRUTTO)"
    " select a.ID_ARTYKULU, c.ID_CENY, 100 - c.ID_CENY * 10, (100 - c.ID_CENY * 10) * 1.23 from dbo.ARTYKUL a, dbo.CENA c"
    " where a.INDEKS_KATALOGOWY like 'TST-%' and c.ID_FIRMY = 1 and c.ID_CENY <= 4";

} // namespace

// Qt Test runs initTestCase once, then each private slot in declaration order with cleanup after
// each. Every test therefore sees the shop and WF-MAG state its predecessors left.
class TestSync : public QObject
{
    Q_OBJECT

    EngineStage m_stage;
    // The engine's integrator, owned by m_stage's data module. It is set in initTestCase and
    // serves as the product-by-product path and for the link calls.
    TIntegratorClass *m_int = nullptr;
    // Shop product ids of TST-1, TST-2 and TST-3, each linked in initTestCase to the WF-MAG
    // article with the same index.
    qint64 m_p1 = 0, m_p2 = 0, m_p3 = 0;
    // Ids of the shop's availability bands with stock_from 0, 5 and 20, as inserted in
    // initTestCase.
    qint64 m_band0 = 0, m_band5 = 0, m_band20 = 0;
    // Filled by tests whose articles lack prices. cleanup unlinks each listed index and then
    // empties the list.
    QStringList m_unlinkAfter; // indexes whose products leave the later passes alone

    // Restores TST-1 to price 90, which equals its retail net (kind 1: 100 - 10 = 90), and to
    // stock 8 (10 in warehouse 1 less 2 reserved). TST-2 goes back to stock 3 in band 5, with a
    // capitalised name that WF-MAG spells in lower case. Every wholesale row is deleted, so a pass
    // has to write them again. TST-3 is left as it is.
    void resetShopProducts()
    {
        // Shop side as it stood before the pass: prices and stock that differ.
        QCOMPARE(
            m_stage.shopSql(
                QStringLiteral(
                    "update st_product set price = 90.00, stock = 8, availability_id = NULL, opt_name = 'Wiertarka udarowa', "
                    "opt_description = 'Opis wiertarki', tax_id = (select id from st_tax where vat = 23 limit 1) where code = 'TST-1';\n"
                    "update st_product set price = 90.00, stock = 3, availability_id = %1, opt_name = 'Młotek ślusarski', "
                    "tax_id = (select id from st_tax where vat = 8 limit 1) where code = 'TST-2';\n"
                    "delete from st_product_has_wholesale;")
                    .arg(m_band5)),
            QString());
    }

    // A WF-MAG article of its own in warehouse 1 (retail net price 90, VAT
    // 23) and a shop product linked to it in step with it, made once per
    // index; the producers are set again on every call ("" = none).
    qint64 articleAndProduct(const QString &index, const QString &wfmagProducer, const QString &shopProducer)
    {
        // Existence is judged only by the shop's product code. A later call with the same index
        // skips both inserts and the link.
        if (m_stage.shopValue(QStringLiteral("select count(*) from st_product where code = '%1'").arg(index)).toInt() == 0) {
            // wfmagSql and shopSql return an empty string on success. Any other text means the
            // setup failed, and 0 is returned.
            if (m_stage.wfmagSql(
                    QStringLiteral(
                        "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN, ZAREZERWOWANO)"
                        " values (1, '%1', 'Artykuł %1', 1, '23', '23', 4, 0)\n"
                        "insert into dbo.CENA_ARTYKULU (ID_ARTYKULU, ID_CENY, CENA_NETTO, CENA_BRUTTO)"
                        " select a.ID_ARTYKULU, c.ID_CENY, 100 - c.ID_CENY * 10, (100 - c.ID_CENY * 10) * 1.23 from dbo.ARTYKUL a, dbo.CENA c"
                        " where a.INDEKS_KATALOGOWY = '%1' and c.ID_FIRMY = 1 and c.ID_CENY <= 4")
                        .arg(index))
                    != QString()
                || m_stage.shopSql(
                       QStringLiteral(
                           "insert into st_product (code, opt_name, price, stock, tax_id) values ('%1', 'Artykuł %1', 90, 4, "
                           "(select id from st_tax where vat = 23 limit 1));")
                           .arg(index))
                       != QString())
                return 0;
            // The link is made only when both sides were just created. Later calls reuse the
            // existing link.
            m_int->LinkProduct(
                index, m_stage.shopValue(QStringLiteral("select id from st_product where code = '%1'").arg(index)).toLongLong());
        }
        // Read again outside the branch, so calls that skipped creation also get the id.
        const qint64 product =
            m_stage.shopValue(QStringLiteral("select id from st_product where code = '%1'").arg(index)).toLongLong();
        QSqlQuery q(m_stage.dm->MSConn());
        q.prepare(QStringLiteral("update dbo.ARTYKUL set PRODUCENT = :p where INDEKS_KATALOGOWY = :i"));
        // An empty producer is bound as a null string, so the article's PRODUCENT becomes NULL,
        // not ''.
        q.bindValue(QStringLiteral(":p"),
                    wfmagProducer.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(wfmagProducer));
        q.bindValue(QStringLiteral(":i"), index);
        if (!q.exec())
            return 0;
        // The shop side uses the engine's own shop connection (myConn), as shopRows does.
        QSqlQuery my(m_stage.dm->myConn());
        if (!shopProducer.isEmpty()) {
            // Adds the producer only if no row with that name exists. The name is bound under two
            // placeholders, one for each place it is used in the statement.
            my.prepare(QStringLiteral("insert into st_producer (opt_name) select :n from dual where not exists "
                                      "(select 1 from st_producer where opt_name = :n2)"));
            my.bindValue(QStringLiteral(":n"), shopProducer);
            my.bindValue(QStringLiteral(":n2"), shopProducer);
            if (!my.exec())
                return 0;
        }
        // Sets producer_id from a lookup by name. When no producer has that name, the subquery
        // yields NULL and the product is left without a producer.
        my.prepare(QStringLiteral(
            "update st_product set producer_id = (select id from st_producer where opt_name = :n) where id = :id"));
        my.bindValue(QStringLiteral(":n"), shopProducer);
        my.bindValue(QStringLiteral(":id"), product);
        // Returns the product id only when every step succeeded, otherwise 0. Callers check this
        // with QVERIFY(product > 0).
        return my.exec() ? product : 0;
    }

    // A WF-MAG article of its own in warehouse 1 with prices of the given
    // kinds only (net 100 - 10 * kind, VAT 23).
    bool articleWithPrices(const QString &index, const QList<int> &kinds)
    {
        // Unlike the fixture inserts, prices here are chosen by kind id alone, with no firm
        // filter. An empty list is written as in (0), so the statement stays valid SQL.
        QStringList list;
        for (const int k : kinds)
            list << QString::number(k);
        return m_stage.wfmagSql(
                   QStringLiteral(
                       "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN, ZAREZERWOWANO)"
                       " values (1, '%1', 'Artykuł %1', 1, '23', '23', 4, 0)\n"
                       "insert into dbo.CENA_ARTYKULU (ID_ARTYKULU, ID_CENY, CENA_NETTO, CENA_BRUTTO)"
                       " select a.ID_ARTYKULU, c.ID_CENY, 100 - c.ID_CENY * 10, (100 - c.ID_CENY * 10) * 1.23 from dbo.ARTYKUL a, dbo.CENA c"
                       " where a.INDEKS_KATALOGOWY = '%1' and c.ID_CENY in (%2)")
                       .arg(index, list.isEmpty() ? QStringLiteral("0") : list.join(QLatin1Char(','))))
               == QString();
    }

    // The export query's row of an article, with the prices of the settings.
    QSqlRecord exportRow(const QString &index)
    {
        // Binds the four price kinds from the current settings, so a test that changes a kind
        // before calling sees the change in the row.
        const TWFMAGConfig *wf = m_stage.dm->AppConfig()->WFMAGConfigDB();
        QSqlQuery q(m_stage.dm->MSConn());
        q.setForwardOnly(true);
        q.prepare(m_stage.dm->msQryArtsToExportSql());
        q.bindValue(QStringLiteral(":idCenyDetal"), wf->CenaDetalicza);
        q.bindValue(QStringLiteral(":idCenyHurtA"), wf->CenaHurtowaA);
        q.bindValue(QStringLiteral(":idCenyHurtB"), wf->CenaHurtowaB);
        q.bindValue(QStringLiteral(":idCenyHurtC"), wf->CenaHurtowaC);
        // Looks the article up by index in warehouse 1, where every article this file creates is
        // stored.
        q.bindValue(QStringLiteral(":idArtykulu"), WFMag::FindArticleId(m_stage.dm->MSConn(), index, 1));
        QSqlRecord row;
        // If the article is not found or the query fails, row stays empty; callers check isEmpty.
        if (q.exec() && q.next())
            row = q.record();
        // Releases the result set before the WF-MAG connection runs its next statement.
        q.finish();
        return row;
    }

    // Everything a pass may write in the shop.
    QStringList shopRows()
    {
        QStringList out;
        QSqlQuery q(m_stage.dm->myConn());
        // Reads the three tables a pass may write, each in a fixed order, so two snapshots compare
        // row for row. NULL is written as the text NULL to keep it apart from an empty string.
        for (const char *sql :
             {"select id, code, opt_name, price, tax_id, stock, availability_id, producer_id from st_product order by id",
              "select product_id, price_a, price_b, price_c, opt_price_brutto_a, opt_price_brutto_b, opt_price_brutto_c "
              "from st_product_has_wholesale order by id",
              "select id, opt_name from st_producer order by id"}) {
            // A failing query returns only its error text, which then differs from any real
            // snapshot.
            if (!q.exec(QLatin1String(sql)))
                return {q.lastError().text()};
            while (q.next()) {
                QStringList values;
                for (int k = 0; k < q.record().count(); ++k)
                    values << (q.isNull(k) ? QStringLiteral("NULL") : q.value(k).toString());
                out << values.join(QLatin1Char('|'));
            }
        }
        return out;
    }

    // One pass: over sets of rows (TBulkSync, as the timers run it) or product by product.
    bool runPass(bool sets, const TSyncSwitches &s, const QString &ids, QString &error, int &modified)
    {
        // Over sets, a TBulkSync is built on the same integrator, data module, WF-MAG connection
        // and configuration. Both branches get the same query, ids and compare SQL, so only the
        // form of the pass differs.
        if (sets) {
            TBulkSync pass(m_int, m_stage.dm.get(), m_stage.dm->MSConn(), m_stage.dm->AppConfig());
            return pass.Run(s, m_stage.dm->msQryArtsToExportSql(), error, modified, ids, false,
                            QString::fromUtf8(TDM::kArtDataToCompareSql));
        }
        return m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, ids, false,
                                          QString::fromUtf8(TDM::kArtDataToCompareSql));
    }

    QString logText() const
    {
        // Reads the operation log that initTestCase pointed the engine at. A missing file gives an
        // empty text, which fails any contains check.
        QFile f(m_stage.folder.filePath(QStringLiteral("ops.log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Counts requests for one operation, across all services, since the sandbox's last
    // clearRequests. Tests therefore clear the list right before the call they measure.
    int webApiCalls(const QString &operation)
    {
        int n = 0;
        for (const auto &call : m_stage.shop->requests())
            if (call.operation == operation)
                ++n;
        return n;
    }

private slots:
    void initTestCase()
    {
        {
            // The engine's operation log, read by the tests.
            QFile ini(m_stage.folder.filePath(QStringLiteral("OLNK5_log.ini")));
            // Written before m_stage.start. The enclosing scope closes the file, so its contents
            // are on disk by then.
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Log]\r\nFileName=" + m_stage.folder.filePath(QStringLiteral("ops.log")).toUtf8() + "\r\n");
        }
        QString error;
        // Starts the stage with an empty shop seed; everything the tests rely on is inserted
        // below.
        QVERIFY2(m_stage.start(shopsandbox::SandboxConfig::Seed::Empty, &error), qPrintable(error));
        m_int = m_stage.dm->Integrator();
        // Adds the TST articles and their prices for kinds 1 to 4 of firm 1: net is 100 - 10 ×
        // kind and gross is net × 1.23. For example, kind 2 gives 80 net and 98.40 gross, and kind
        // 4 gives 60 and 73.80.
        QCOMPARE(m_stage.wfmagSql(QString::fromUtf8(kWfmagFixture)), QString());
        // Replaces the availability bands with thresholds 0, 5 and 20. Adds the three shop
        // products at price 1, with names that differ from WF-MAG except TST-3's.
        QCOMPARE(
            m_stage.shopSql(QStringLiteral(
                "delete from st_availability;\n"
                "insert into st_availability (stock_from, opt_availability_name) values (0, 'brak'), (5, 'mało'), (20, 'dużo');\n"
                "insert into st_product (code, opt_name, price) values ('TST-1', 'x', 1), ('TST-2', 'y', 1), ('TST-3', 'Klucz', 1);")),
            QString());
        m_p1 = m_stage.shopValue(QStringLiteral("select id from st_product where code = 'TST-1'")).toLongLong();
        m_p2 = m_stage.shopValue(QStringLiteral("select id from st_product where code = 'TST-2'")).toLongLong();
        m_p3 = m_stage.shopValue(QStringLiteral("select id from st_product where code = 'TST-3'")).toLongLong();
        m_band0 = m_stage.shopValue(QStringLiteral("select id from st_availability where stock_from = 0")).toLongLong();
        m_band5 = m_stage.shopValue(QStringLiteral("select id from st_availability where stock_from = 5")).toLongLong();
        m_band20 = m_stage.shopValue(QStringLiteral("select id from st_availability where stock_from = 20")).toLongLong();
        // Every later test relies on these ids; a zero would mean an insert above failed.
        QVERIFY(m_p1 > 0 && m_p2 > 0 && m_p3 > 0);
        // Links each product to the article with its own code. productLinks later unlinks TST-3
        // and links it again.
        for (const auto &[index, id] : {std::pair{"TST-1", m_p1}, {"TST-2", m_p2}, {"TST-3", m_p3}})
            QVERIFY(m_int->LinkProduct(QString::fromLatin1(index), id));
    }

    // Products linked to articles that lack prices are unlinked again, so
    // that the passes of later tests report nothing about them.
    void cleanup()
    {
        // FindProductByWFMagIndex resolves each listed index to its product at cleanup time. The
        // list is then emptied, so each data row's entries are unlinked once.
        for (const QString &index : std::as_const(m_unlinkAfter))
            m_int->UnlinkProduct(m_int->FindProductByWFMagIndex(index));
        m_unlinkAfter.clear();
    }

    // ---- link records ----

    void productLinks()
    {
        // TST-3 was linked in initTestCase.
        QVERIFY(m_int->IsProductLinked(m_p3));
        QVERIFY(m_int->LinkProduct(QString(), m_p3)); // unlinked, row kept
        // The link row still exists, so the product counts as linked even though it has no index.
        QVERIFY(m_int->IsProductLinked(m_p3));
        QVERIFY(
            m_stage
                .shopValue(
                    QStringLiteral("select wfmag_indeks_katalogowy from ol_wfmag_product_ext where product_id = %1").arg(m_p3))
                .isNull());
        // With the index cleared, no product is found by it; -1 is the not-found value.
        QCOMPARE(m_int->FindProductByWFMagIndex(QStringLiteral("TST-3")), -1);
        QVERIFY(m_int->LinkProduct(QStringLiteral("TST-3"), m_p3));
        QCOMPARE(m_int->FindProductByWFMagIndex(QStringLiteral("TST-3")), m_p3);

        // A product deleted in the shop: its link goes away at the next lookup.
        QCOMPARE(m_stage.shopSql(QStringLiteral("insert into st_product (code, opt_name) values ('TST-9', 'usuwany');")),
                 QString());
        // A throwaway product is linked and then deleted in the shop behind the engine's back.
        const qint64 gone = m_stage.shopValue(QStringLiteral("select id from st_product where code = 'TST-9'")).toLongLong();
        QVERIFY(m_int->LinkProduct(QStringLiteral("TST-9"), gone));
        QCOMPARE(m_stage.shopSql(QStringLiteral("delete from st_product where id = %1;").arg(gone)), QString());
        // The stale link survives the shop delete until this lookup finds the product gone. After
        // that, IsProductLinked reports false.
        QCOMPARE(m_int->FindProductByWFMagIndex(QStringLiteral("TST-9")), -1);
        QVERIFY(!m_int->IsProductLinked(gone));
        // UnlinkProduct removes the link entirely, unlike LinkProduct with an empty index.
        QVERIFY(m_int->UnlinkProduct(m_p3) && !m_int->IsProductLinked(m_p3));
        // Linked again so later passes include TST-3.
        QVERIFY(m_int->LinkProduct(QStringLiteral("TST-3"), m_p3));
    }

    void categoryAndCustomerLinks()
    {
        // Two categories and one shop account to link. The account's name is only used to read its
        // id back.
        QCOMPARE(m_stage.shopSql(QStringLiteral("insert into st_category (opt_name) values ('Narzędzia'), ('Ogród');\n"
                                                "insert into sf_guard_user (username) values ('jan@example.pl');")),
                 QString());
        const qint64 c1 =
            m_stage.shopValue(QStringLiteral("select id from st_category where opt_name = 'Narzędzia'")).toLongLong();
        const qint64 c2 = m_stage.shopValue(QStringLiteral("select id from st_category where opt_name = 'Ogród'")).toLongLong();
        // WF-MAG categories 5 and 6 go to different shop categories; linking the second must leave
        // the first intact.
        QVERIFY(m_int->LinkCategory(5, c1));
        QVERIFY(m_int->LinkCategory(6, c2));
        QVERIFY(m_int->IsCategoryLinked(c1)); // the second link keeps the first
        // Id 0 keeps the link row but stores NULL, just as an empty index does for products.
        QVERIFY(m_int->LinkCategory(0, c2));
        QVERIFY(
            m_stage
                .shopValue(
                    QStringLiteral("select wfmag_id_kategorii_tree from ol_wfmag_category_ext where category_id = %1").arg(c2))
                .isNull());
        QVERIFY(m_int->UnlinkCategory(c2) && !m_int->IsCategoryLinked(c2));
        // The category tree SQL begins with a row of id -1 for products without a category.
        // Running the statement on the shop connection checks that the rest of it is valid.
        QVERIFY(m_int->GetCategoryTreeSQL().startsWith(
            QStringLiteral("SELECT -1 as id, null as parent_id, '<Bez kategorii>' as cat_name")));
        QSqlQuery tree(m_stage.dm->myConn());
        QVERIFY2(tree.exec(TIntegratorClass::GetCategoryTreeSQL()), qPrintable(tree.lastError().text()));

        const qint64 account =
            m_stage.shopValue(QStringLiteral("select id from sf_guard_user where username = 'jan@example.pl'")).toLongLong();
        // Customer links follow the same rule: 0 clears the WF-MAG id, but the account stays
        // linked.
        QVERIFY(m_int->LinkCustomer(12, account));
        QVERIFY(m_int->LinkCustomer(0, account));
        QVERIFY(m_int->IsCustomerLinked(account));
        QVERIFY(m_stage
                    .shopValue(QStringLiteral("select wfmag_id_kontrahenta from ol_wfmag_guard_user_ext where guard_user_id = %1")
                                   .arg(account))
                    .isNull());
    }

    void orderIds()
    {
        // A -1 entry marks a copy still in progress. Order 78 is linked to two WF-MAG orders.
        QCOMPARE(m_stage.shopSql(QStringLiteral(
                     "insert into ol_wfmag_order_ext (order_id, wfmag_id_zamowienia) values (77, -1), (78, 5), (78, 9);")),
                 QString());
        // Ids come back comma-joined in the order shown. An order with no links gives an empty
        // string.
        QCOMPARE(m_int->GetWFMagOrderIds(77), QStringLiteral("-1"));
        QCOMPARE(m_int->GetWFMagOrderIds(78), QStringLiteral("5,9"));
        QCOMPARE(m_int->GetWFMagOrderIds(79), QString());
        // Emptied so later tests start with no order links.
        QCOMPARE(m_stage.shopSql(QStringLiteral("delete from ol_wfmag_order_ext;")), QString());
    }

    void availabilityBands_data()
    {
        // The rows imply the band with the highest stock_from not above the stock: 4 gives 0, 5
        // gives 5 (the bound is inclusive), 100 gives 20. -3 is below every band and gets -1.
        QTest::addColumn<int>("stock");
        QTest::addColumn<int>("threshold"); // -1: no band
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("5") << 5 << 5;
        QTest::newRow("100") << 100 << 20;
        QTest::newRow("-3") << -3 << -1;
    }
    void availabilityBands()
    {
        QFETCH(int, stock);
        QFETCH(int, threshold);
        // The expected id is looked up by threshold, because band ids depend on insert order.
        const qint64 band = m_int->GetAvailabilityIdForStock(stock);
        QCOMPARE(band,
                 threshold < 0
                     ? -1
                     : m_stage.shopValue(QStringLiteral("select id from st_availability where stock_from = %1").arg(threshold))
                           .toLongLong());
    }

    void countryAndProducer()
    {
        // DE comes from the shop's own country table.
        const qint64 de = m_stage.shopValue(QStringLiteral("select id from st_countries where iso_a2 = 'DE'")).toLongLong();
        QCOMPARE(m_int->GetCountryField(QStringLiteral("iso_a2"), de), QStringLiteral("DE"));
        // An unknown country id falls back to PL.
        QCOMPARE(m_int->GetCountryField(QStringLiteral("iso_a2"), 999999), QStringLiteral("PL"));
        // A field text that is more than a column name also yields the PL fallback.
        QCOMPARE(m_int->GetCountryField(QStringLiteral("iso_a2 from st_countries; drop table st_order; --"), de),
                 QStringLiteral("PL"));

        // A producer that already exists is found in the shop table without any web API call.
        QCOMPARE(m_stage.shopSql(QStringLiteral("insert into st_producer (opt_name) values ('Bosch');")), QString());
        m_stage.shop->clearRequests();
        QString error;
        const qint64 bosch = m_int->GetProducerId(QStringLiteral("Bosch"), error);
        QVERIFY(bosch > 0);
        QCOMPARE(webApiCalls(QStringLiteral("AddProducer")), 0);
        // An empty name returns 0, meaning no producer.
        QCOMPARE(m_int->GetProducerId(QString(), error), 0);
        // An unknown name is created with exactly one AddProducer call. The new row carries the
        // exact name.
        const qint64 created = m_int->GetProducerId(QStringLiteral("Makita Polska"), error);
        QVERIFY2(created > 0, qPrintable(error));
        QCOMPARE(webApiCalls(QStringLiteral("AddProducer")), 1);
        QCOMPARE(m_stage.shopValue(QStringLiteral("select opt_name from st_producer where id = %1").arg(created)).toString(),
                 QStringLiteral("Makita Polska"));
    }

    // ---- update pass ----

    void pricesWithIdenticalValuesOnlyWriteWholesale()
    {
        // TST-1's price 90 already equals its retail net, so no product update is due.
        resetShopProducts();
        // Retail net of price kind 1 is 90; VAT 23 as in the shop.
        m_stage.shop->clearRequests();
        TSyncSwitches s;
        s.prices = true;
        QString error;
        int modified = -1;
        // Only product m_p1 is passed. modified counts updated products and stays 0, even though
        // the wholesale row below is written.
        QVERIFY2(m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, QString::number(m_p1), false,
                                            QString::fromUtf8(TDM::kArtDataToCompareSql)),
                 qPrintable(error));
        QCOMPARE(modified, 0);
        QCOMPARE(webApiCalls(QStringLiteral("UpdateProduct")), 0);
        // The wholesale row is written with no UpdateProduct call. A is kind 2 (100 - 20 = 80),
        // and gross C is kind 4 (60 × 1.23 = 73.8).
        QCOMPARE(m_stage.shopValue(QStringLiteral("select price_a from st_product_has_wholesale where product_id = %1").arg(m_p1))
                     .toDouble(),
                 80.0);
        QCOMPARE(
            m_stage
                .shopValue(
                    QStringLiteral("select opt_price_brutto_c from st_product_has_wholesale where product_id = %1").arg(m_p1))
                .toDouble(),
            73.8);
    }

    void changedPriceAndVatGoThroughTheWebApi()
    {
        resetShopProducts();
        m_stage.shop->clearRequests();
        TSyncSwitches s;
        s.prices = true;
        QString error;
        int modified = 0;
        // TST-2: shop VAT 8 as in WF-MAG, price 90 = WF-MAG; TST-3: price 1 vs 90.
        QVERIFY2(m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified,
                                            QStringLiteral("%1, %2").arg(m_p2).arg(m_p3), false,
                                            QString::fromUtf8(TDM::kArtDataToCompareSql)),
                 qPrintable(error));
        // Only TST-3 changed. The loop checks that each UpdateProduct targets it and sends only
        // the price, with no name or stock.
        QCOMPARE(modified, 1);
        const auto calls = m_stage.shop->requests();
        int updates = 0;
        for (const auto &c : calls) {
            if (c.operation != QLatin1String("UpdateProduct"))
                continue;
            ++updates;
            QCOMPARE(c.value(QStringLiteral("id")), QString::number(m_p3));
            QVERIFY(c.has(QStringLiteral("price")));
            QVERIFY(!c.has(QStringLiteral("name")) && !c.has(QStringLiteral("stock")));
        }
        QCOMPARE(updates, 1);
        // The shop row then holds WF-MAG's retail net.
        QCOMPARE(m_stage.shopValue(QStringLiteral("select price from st_product where id = %1").arg(m_p3)).toDouble(), 90.0);
    }

    void stockAndAvailability_data()
    {
        QTest::addColumn<bool>("setAvailability");
        QTest::addColumn<QString>("sumWarehouses");
        QTest::addColumn<int>("stock1");    // TST-1 after the pass
        QTest::addColumn<QString>("band1"); // threshold of TST-1's band after the pass ("" = null)
        QTest::addColumn<QString>("band2"); // TST-2 (stock 3 in both: unchanged)
        // Without availability, TST-1's band stays NULL as resetShopProducts left it. With
        // summing, TST-1 has 8 in warehouse 1 (10 - 2 reserved) plus 7 in warehouse 3, giving 15.
        // Both 8 and 15 fall into band 5. Blanks and a trailing comma read the same as "1, 3".
        QTest::newRow("stock only keeps a null band") << false << "" << 8 << ""
                                                      << "5";
        QTest::newRow("stock with availability") << true << "" << 8 << "5"
                                                 << "5";
        QTest::newRow("summed warehouses 1 and 3") << true << "1, 3" << 15 << "5"
                                                   << "5";
        QTest::newRow("summed, blanks and a trailing comma") << true << " 1, 3," << 15 << "5"
                                                             << "5";
    }
    void stockAndAvailability()
    {
        QFETCH(bool, setAvailability);
        QFETCH(QString, sumWarehouses);
        QFETCH(int, stock1);
        QFETCH(QString, band1);
        QFETCH(QString, band2);
        resetShopProducts();
        // The shop's stock of TST-1 differs (it is compared before the pass).
        QCOMPARE(m_stage.shopSql(QStringLiteral("update st_product set stock = 1 where id = %1;").arg(m_p1)), QString());
        // The stock expression is built from SumujMagazyny when prepared, so it is rebuilt after
        // the list is set and again after the list is cleared.
        m_stage.dm->AppConfig()->WFMAGConfigDB()->SumujMagazyny = sumWarehouses;
        m_stage.dm->PrepareArticleStockExpression();
        TSyncSwitches s;
        s.stock = true;
        s.setAvailability = setAvailability;
        QString error;
        int modified = 0;
        QVERIFY2(m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, QString(), false,
                                            QString::fromUtf8(TDM::kArtDataToCompareSql)),
                 qPrintable(error));
        // Cleared before the checks, which can return early, so later tests get the default
        // expression.
        m_stage.dm->AppConfig()->WFMAGConfigDB()->SumujMagazyny.clear();
        m_stage.dm->PrepareArticleStockExpression();
        QCOMPARE(m_stage.shopValue(QStringLiteral("select stock from st_product where id = %1").arg(m_p1)).toInt(), stock1);
        const QVariant b1 = m_stage.shopValue(
            QStringLiteral(
                "select a.stock_from from st_product p left join st_availability a on a.id = p.availability_id where p.id = %1")
                .arg(m_p1));
        // A NULL band compares as an empty string.
        QCOMPARE(b1.isNull() ? QString() : QString::number(b1.toInt()), band1);
        // TST-2: stock 3 = shop 3; its band (5) no longer fits, but nothing is written without a stock change.
        const QVariant b2 = m_stage.shopValue(
            QStringLiteral(
                "select a.stock_from from st_product p left join st_availability a on a.id = p.availability_id where p.id = %1")
                .arg(m_p2));
        // TST-2's band is read the same way, but it is never NULL here.
        QCOMPARE(QString::number(b2.toInt()), band2);
    }

    // A warehouse list that cannot be read would sum too few warehouses: the
    // stock pass fails with a message naming the setting and writes nothing;
    // the price pass still runs.
    void unreadableWarehouseListFailsTheStockPass_data()
    {
        QTest::addColumn<QString>("sumWarehouses");
        // Each value contains a semicolon, which the list reader refuses.
        QTest::newRow("semicolon") << "1; 3";
        QTest::newRow("comma and semicolon") << "1,3;";
        QTest::newRow("statement text") << "1;drop";
    }
    void unreadableWarehouseListFailsTheStockPass()
    {
        QFETCH(QString, sumWarehouses);
        resetShopProducts();
        QCOMPARE(m_stage.shopSql(QStringLiteral("update st_product set stock = 1 where id = %1;").arg(m_p1)), QString());
        m_stage.dm->AppConfig()->WFMAGConfigDB()->SumujMagazyny = sumWarehouses;
        m_stage.dm->PrepareArticleStockExpression();
        TSyncSwitches s;
        s.stock = true;
        QString error;
        int modified = -1;
        // The stock pass runs over all linked products, then a price pass runs on TST-1 with the
        // bad list still set.
        const bool stockOk = m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, QString(), false,
                                                        QString::fromUtf8(TDM::kArtDataToCompareSql));
        QString priceError;
        int priceModified = 0;
        TSyncSwitches prices;
        prices.prices = true;
        const bool pricesOk =
            m_int->SynchronizeProducts(prices, m_stage.dm->msQryArtsToExportSql(), priceError, priceModified,
                                       QString::number(m_p1), false, QString::fromUtf8(TDM::kArtDataToCompareSql));
        // Restored before the checks, because a failing QVERIFY returns at once.
        m_stage.dm->AppConfig()->WFMAGConfigDB()->SumujMagazyny.clear();
        m_stage.dm->PrepareArticleStockExpression();
        QVERIFY(!stockOk);
        // The message names the setting key and quotes the value as configured.
        QVERIFY2(error.contains(QLatin1String("WFMAG_SumujMagazyny")) && error.contains(sumWarehouses), qPrintable(error));
        QCOMPARE(modified, 0);
        // TST-1 keeps the stock of 1 set above.
        QCOMPARE(m_stage.shopValue(QStringLiteral("select stock from st_product where id = %1").arg(m_p1)).toInt(), 1);
        QVERIFY2(pricesOk, qPrintable(priceError));
        // Once the list is cleared and the expression rebuilt, no stock setting error remains.
        QVERIFY(m_stage.dm->StockSettingError().isEmpty());
    }

    void smallStockGetsTheLowerBand()
    {
        // The shop has TST-2 at stock 7 in band 5, while WF-MAG has 3. With availability on, the
        // pass writes stock 3 and moves TST-2 to band 0, since 0 ≤ 3 < 5.
        resetShopProducts();
        QCOMPARE(
            m_stage.shopSql(
                QStringLiteral("update st_product set stock = 7, availability_id = %1 where id = %2;").arg(m_band5).arg(m_p2)),
            QString());
        TSyncSwitches s;
        s.stock = true;
        s.setAvailability = true;
        QString error;
        int modified = 0;
        QVERIFY(m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, QString::number(m_p2), false,
                                           QString::fromUtf8(TDM::kArtDataToCompareSql)));
        QCOMPARE(modified, 1);
        QCOMPARE(m_stage.shopValue(QStringLiteral("select stock from st_product where id = %1").arg(m_p2)).toInt(), 3);
        QCOMPARE(m_stage.shopValue(QStringLiteral("select availability_id from st_product where id = %1").arg(m_p2)).toLongLong(),
                 m_band0);
    }

    void productData()
    {
        resetShopProducts();
        m_stage.shop->clearRequests();
        TSyncSwitches s;
        s.productData = true;
        s.name = true;
        s.producer = true;
        QString error;
        int modified = 0;
        // Name and producer switches are on under productData, for TST-2 only.
        QVERIFY2(m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, QString::number(m_p2), false,
                                            QString::fromUtf8(TDM::kArtDataToCompareSql)),
                 qPrintable(error));
        QCOMPARE(modified, 1);
        // "Młotek" in the shop, "młotek" in WF-MAG: letter case counts.
        QCOMPARE(m_stage.shopValue(QStringLiteral("select opt_name from st_product where id = %1").arg(m_p2)).toString(),
                 QStringLiteral("młotek ślusarski"));
        // The producer is new to the shop. It is created with one AddProducer call and set on the
        // product.
        QCOMPARE(m_stage
                     .shopValue(
                         QStringLiteral(
                             "select pr.opt_name from st_product p join st_producer pr on pr.id = p.producer_id where p.id = %1")
                             .arg(m_p2))
                     .toString(),
                 QStringLiteral("Nowy Producent Sp. z o.o."));
        QCOMPARE(webApiCalls(QStringLiteral("AddProducer")), 1);
    }

    // WF-MAG keeps four decimals, the shop two: the price is compared and sent
    // as the shop stores it (hundredths, halves away from zero), so a price
    // that is in step is not sent again on every pass.
    // Prices given as decimal text (as the shop's DECIMAL columns arrive) in
    // the shop's hundredths; a text that is not a plain decimal number is
    // read as a number instead.
    void priceCentsOfTexts_data()
    {
        // The expected values require exact decimal reading. 12.345 gives 1235 and 12.3449 gives
        // 1234, and -0.005 rounds away from zero to -1. 999999999999999.994 keeps all 17 digits
        // (99999999999999999), more than a double holds exactly.
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("two decimals") << "12.35" << qint64(1235);
        QTest::newRow("half rounds away from zero") << "12.345" << qint64(1235);
        QTest::newRow("below the half") << "12.3449" << qint64(1234);
        QTest::newRow("negative half") << "-0.005" << qint64(-1);
        QTest::newRow("plus sign, spaces") << " +7.1 " << qint64(710);
        QTest::newRow("no whole part") << ".5" << qint64(50);
        QTest::newRow("no fraction") << "5." << qint64(500);
        QTest::newRow("leading zeros") << "0007.00" << qint64(700);
        QTest::newRow("fifteen whole digits") << "999999999999999.994" << qint64(99999999999999999);
        // These two are not plain decimals. "1e3" is expected as 1000 (100000 hundredths) and
        // "1,5" as 0.
        QTest::newRow("exponent, read as a number") << "1e3" << qint64(100000);
        QTest::newRow("comma, read as a number") << "1,5" << qint64(0);
    }
    void priceCentsOfTexts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        // A text that gives no value at all would compare as -999.
        QCOMPARE(SyncCompare::PriceCents(QVariant(text)).value_or(-999), cents);
    }

    void retailPriceRoundedToTheShopsCents_data()
    {
        QTest::addColumn<QString>("wfmagPrice");
        QTest::addColumn<QString>("shopBefore");
        QTest::addColumn<QString>("sent"); // "" = no update
        // In "in step", 12.3456 rounds to the shop's 12.35, so nothing is sent. In "exact half",
        // 12.3450 goes up to 12.35. In "binary inexact half", 1.0050 must give 1.01, although the
        // double nearest 1.005 lies just below it.
        QTest::newRow("in step") << "12.3456"
                                 << "12.35"
                                 << "";
        QTest::newRow("below the half") << "12.3449"
                                        << "12.34"
                                        << "";
        QTest::newRow("changed") << "12.3456"
                                 << "12.34"
                                 << "12.35";
        QTest::newRow("exact half") << "12.3450"
                                    << "12.34"
                                    << "12.35";
        QTest::newRow("half of a cent above zero") << "0.0050"
                                                   << "0.00"
                                                   << "0.01";
        QTest::newRow("binary inexact half") << "1.0050"
                                             << "1.00"
                                             << "1.01";
        QTest::newRow("large") << "98765432.1250"
                               << "98765432.12"
                               << "98765432.13";
    }
    void retailPriceRoundedToTheShopsCents()
    {
        QFETCH(QString, wfmagPrice);
        QFETCH(QString, shopBefore);
        QFETCH(QString, sent);
        // TST-C is created for the first data row and reused by the others. Its producer is the
        // same on both sides, so only the price can differ.
        const qint64 product = articleAndProduct(QStringLiteral("TST-C"), QStringLiteral("Bosch"), QStringLiteral("Bosch"));
        QVERIFY(product > 0);
        // Sets the net price of retail kind 1 to the row's four-decimal value.
        QCOMPARE(
            m_stage.wfmagSql(QStringLiteral("update dbo.CENA_ARTYKULU set CENA_NETTO = %1 where ID_CENY = 1 and ID_ARTYKULU in "
                                            "(select ID_ARTYKULU from dbo.ARTYKUL where INDEKS_KATALOGOWY = 'TST-C')")
                                 .arg(wfmagPrice)),
            QString());
        QCOMPARE(m_stage.shopSql(QStringLiteral("update st_product set price = %1 where id = %2;").arg(shopBefore).arg(product)),
                 QString());
        TSyncSwitches s;
        s.prices = true;
        // Two passes: the first sends the rounded price when it differs, and the second must find
        // the shop in step and send nothing.
        for (int pass = 0; pass < 2; ++pass) {
            m_stage.shop->clearRequests();
            QString error;
            int modified = -1;
            QVERIFY2(m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, QString::number(product),
                                                false, QString::fromUtf8(TDM::kArtDataToCompareSql)),
                     qPrintable(error));
            // An update is expected only in the first pass, and only when the row names a price to
            // send.
            const bool update = pass == 0 && !sent.isEmpty();
            QCOMPARE(modified, update ? 1 : 0);
            QCOMPARE(webApiCalls(QStringLiteral("UpdateProduct")), update ? 1 : 0);
            if (update) {
                for (const auto &c : m_stage.shop->requests())
                    if (c.operation == QLatin1String("UpdateProduct"))
                        QCOMPARE(c.value(QStringLiteral("price")), sent);
            }
        }
        // cast as char shows the shop's stored two-decimal text: either the sent value or the
        // unchanged one.
        QCOMPARE(
            m_stage.shopValue(QStringLiteral("select cast(price as char) from st_product where id = %1").arg(product)).toString(),
            sent.isEmpty() ? shopBefore : sent);
    }

    // The producer switch sends an update only when it changes the producer;
    // a producer the shop cannot find or make fails the product with its text.
    void producerUpdatesThatWouldChangeNothingAreNotSent_data()
    {
        QTest::addColumn<QString>("wfmagProducer");    // "" = none
        QTest::addColumn<QString>("shopProducer");     // the product's producer in the shop
        QTest::addColumn<QString>("addProducerFault"); // the shop refuses AddProducer with this text
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shopAfter");
        QTest::addColumn<int>("updates");
        QTest::newRow("article without a producer") << ""
                                                    << "Makita"
                                                    << "" << true << "Makita" << 0;
        // Producers compare without letter case, so MAKITA against Makita sends nothing. An
        // article with no producer also leaves the shop's producer alone.
        QTest::newRow("same producer in another letter case") << "MAKITA"
                                                              << "Makita"
                                                              << "" << true << "Makita" << 0;
        QTest::newRow("new producer") << "Fabryka Śrub"
                                      << "Makita"
                                      << "" << true << "Fabryka Śrub" << 1;
        QTest::newRow("producer refused by the shop") << "Zły Producent"
                                                      << "Makita"
                                                      << "Nazwa producenta odrzucona." << false << "Makita" << 0;
    }
    void producerUpdatesThatWouldChangeNothingAreNotSent()
    {
        QFETCH(QString, wfmagProducer);
        QFETCH(QString, shopProducer);
        QFETCH(QString, addProducerFault);
        QFETCH(bool, ok);
        QFETCH(QString, shopAfter);
        QFETCH(int, updates);
        // TST-R is created for the first row; both producers are set again for each row.
        const qint64 product = articleAndProduct(QStringLiteral("TST-R"), wfmagProducer, shopProducer);
        QVERIFY(product > 0);
        // The next AddProducer fails with the row's text.
        if (!addProducerFault.isEmpty())
            m_stage.shop->failNext(QStringLiteral("AddProducer"), 1, shopsandbox::FaultKind::SoapFault, addProducerFault);
        m_stage.shop->clearRequests();
        TSyncSwitches s;
        s.productData = true;
        s.producer = true;
        QString error;
        int modified = -1;
        const bool result =
            m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, QString::number(product), false,
                                       QString::fromUtf8(TDM::kArtDataToCompareSql));
        // Cleared before the checks, so a leftover fault cannot reach later tests.
        m_stage.shop->clearFaults();
        QCOMPARE(result, ok);
        QCOMPARE(modified, updates);
        QCOMPARE(webApiCalls(QStringLiteral("UpdateProduct")), updates);
        // On success the error stays empty. On a refusal the error must carry the shop's text.
        if (ok)
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else
            QVERIFY2(error.contains(addProducerFault), qPrintable(error));
        // A left join, so a product with no producer gives an empty text.
        QCOMPARE(m_stage
                     .shopValue(
                         QStringLiteral("select pr.opt_name from st_product p left join st_producer pr on pr.id = p.producer_id "
                                        "where p.id = %1")
                             .arg(product))
                     .toString(),
                 shopAfter);
    }

    void fullWidthPolishTextsReachTheShopExactly_data()
    {
        QTest::addColumn<QString>("column");    // of dbo.ARTYKUL
        QTest::addColumn<QString>("text");      // as wide as the column
        QTest::addColumn<QString>("shopValue"); // the shop's copy of it
        const QString name = QStringLiteral("select opt_name from st_product where code = 'TST-3'");
        // Each text fills its column exactly. 50 letters ą take 100 bytes in UTF-8, and the quote,
        // euro and ellipsis characters take three bytes each.
        QTest::newRow("name, 50 letters ą") << QStringLiteral("NAZWA") << QString(50, QChar(0x0105)) << name;
        QTest::newRow("name, letters of three UTF-8 bytes")
            << QStringLiteral("NAZWA") << QStringLiteral("\u201EZażółć gęślą jaźń\u201D \u20AC\u2026 ").repeated(3).left(50)
            << name;
        QTest::newRow("description, 1000 letters ż")
            << QStringLiteral("OPIS") << QString(1000, QChar(0x017C))
            << QStringLiteral("select opt_description from st_product where code = 'TST-3'");
        QTest::newRow("producer, 50 letters Ę") << QStringLiteral("PRODUCENT") << QString(50, QChar(0x0118))
                                                << QStringLiteral("select pr.opt_name from st_product p join st_producer pr "
                                                                  "on pr.id = p.producer_id where p.code = 'TST-3'");
    }
    void fullWidthPolishTextsReachTheShopExactly()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, shopValue);
        // A Polish letter takes two bytes in UTF-8 (some characters of the
        // code page three), so these texts are longer in UTF-8 than their
        // columns are wide.
        QCOMPARE(m_stage.wfmagSql(
                     QStringLiteral("update dbo.ARTYKUL set %1 = '%2' where INDEKS_KATALOGOWY = 'TST-3'").arg(column, text)),
                 QString());
        QSqlQuery article(m_stage.dm->MSConn());
        article.setForwardOnly(true);
        // The export query is narrowed to TST-3 by index instead of by article id. Its four price
        // placeholders are then bound by position to kinds 1 to 4.
        QString byIndex = m_stage.dm->msQryArtsToExportSql();
        byIndex.replace(QStringLiteral("where a.ID_ARTYKULU = :idArtykulu"),
                        QStringLiteral("where a.INDEKS_KATALOGOWY = 'TST-3'"));
        QVERIFY(article.prepare(byIndex));
        for (int i = 1; i <= 4; ++i)
            article.bindValue(i - 1, i);
        QVERIFY2(article.exec() && article.next(), qPrintable(article.lastError().text()));
        // Reads the column back under the export query's own column name, checking that WF-MAG
        // returns the whole text before the pass runs.
        const QString read = article
                                 .value(column == QLatin1String("NAZWA")  ? QStringLiteral("NazwaProduktu")
                                        : column == QLatin1String("OPIS") ? QStringLiteral("OpisProduktu")
                                                                          : QStringLiteral("Producent"))
                                 .toString();
        article.finish();
        QCOMPARE(read, text);

        TSyncSwitches s;
        s.productData = true;
        s.name = true;
        s.description = true;
        s.producer = true;
        QString error;
        int modified = 0;
        const bool ok = m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, QString::number(m_p3),
                                                   false, QString::fromUtf8(TDM::kArtDataToCompareSql));
        // TST-3 is restored before any check, so a failing check still leaves the article as the
        // fixture had it.
        QCOMPARE(m_stage.wfmagSql(QStringLiteral("update dbo.ARTYKUL set NAZWA = 'Klucz', OPIS = NULL, PRODUCENT = NULL "
                                                 "where INDEKS_KATALOGOWY = 'TST-3'")),
                 QString());
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(modified, 1);
        // The shop's copy must match the text character for character.
        QCOMPARE(m_stage.shopValue(shopValue).toString(), text);
    }

    void failingProductsAreCollectedUpToAThousandCharacters()
    {
        QStringList codes;
        QString inserts, links;
        // Twenty shop products, all linked to TST-1. A price pass over them has twenty updates to
        // make, since each shop price of 1 differs from 90.
        for (int i = 0; i < 20; ++i)
            inserts += QStringLiteral("insert into st_product (code, opt_name, price) values ('FAIL-%1', 'f', 1);\n").arg(i);
        QCOMPARE(m_stage.shopSql(inserts), QString());
        QSqlQuery ids(m_stage.dm->myConn());
        QVERIFY(ids.exec(QStringLiteral("select id from st_product where code like 'FAIL-%'")));
        QStringList idList;
        while (ids.next()) {
            idList << ids.value(0).toString();
            QVERIFY(m_int->LinkProduct(QStringLiteral("TST-1"), ids.value(0).toLongLong()));
        }
        // Every UpdateProduct fails with this message, so each collected entry runs a little over
        // 120 characters once the article is named.
        const QString message = QStringLiteral("Nie można zapisać produktu: ") + QString(80, QLatin1Char('x'));
        m_stage.shop->failNext(QStringLiteral("UpdateProduct"), 20, shopsandbox::FaultKind::SoapFault, message);
        TSyncSwitches s;
        s.prices = true;
        QString error;
        int modified = 0;
        QVERIFY(!m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, idList.join(QLatin1Char(',')),
                                            false, QString::fromUtf8(TDM::kArtDataToCompareSql)));
        m_stage.shop->clearFaults();
        // The size bound allows at most the one entry that crossed 1000 characters, plus the
        // closing marker, beyond 1000.
        QVERIFY2(error.endsWith(QStringLiteral("\r\n[...]")), qPrintable(error.right(40)));
        const QString first = QStringLiteral("Artykuł TST-1: ") + message; // names the article
        QVERIFY(error.size() > 1000 && error.size() < 1000 + first.size() + 20);
        QVERIFY2(error.startsWith(first), qPrintable(error.left(120)));
        // No product counts as modified when every update failed.
        QCOMPARE(modified, 0);
        // An id list containing something that is not a number also fails the pass.
        QVERIFY(!m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified, QStringLiteral("1,x"), false,
                                            QString::fromUtf8(TDM::kArtDataToCompareSql)));
        // The twenty links are removed, so later passes over TST-1 touch only m_p1.
        for (const QString &id : idList)
            QVERIFY(m_int->UnlinkProduct(id.toLongLong()));
    }

    // A setting that names a warehouse or price kind WF-MAG does not have
    // (for the chosen firm) would write wrong data, e.g. every retail price 0:
    // the pass fails before anything is written, naming the setting, and the
    // message goes to the operation log. Both ways of running the pass alike.
    void unknownSettingIdWritesNothing_data()
    {
        QTest::addColumn<QString>("setting"); // key without "WFMAG_"
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("switches"); // p s a d n: prices, stock, availability, data, name
        QTest::addColumn<QString>("message");
        const QString priceKind =
            QStringLiteral("Ustawienie WFMAG_%1 wskazuje rodzaj ceny %2, którego nie ma w firmie WF-MAG (id firmy 1).");
        const QString warehouse =
            QStringLiteral("Ustawienie WFMAG_DomyslnyMagazyn wskazuje magazyn %1, którego nie ma w firmie WF-MAG (id firmy 1).");
        // The rows come in two halves: first product by product, then over sets. The test reads
        // the form back from the suffix of the row name.
        for (const bool sets : {false, true}) {
            const QString form = sets ? QStringLiteral(", over sets") : QStringLiteral(", product by product");
            QTest::newRow(qPrintable(QStringLiteral("retail price kind 999") + form))
                << "CenaDetalicza"
                << "999"
                << "p" << priceKind.arg(QStringLiteral("CenaDetalicza")).arg(999);
            // -7 is tried as a price kind with stock also on, and 0 for wholesale C is a kind
            // never chosen. Warehouse 3 holds a TST-1 article yet is expected to be refused as the
            // default for firm 1. The summed-warehouse message names no firm.
            QTest::newRow(qPrintable(QStringLiteral("retail price kind -7") + form))
                << "CenaDetalicza"
                << "-7"
                << "ps" << priceKind.arg(QStringLiteral("CenaDetalicza")).arg(-7);
            QTest::newRow(qPrintable(QStringLiteral("wholesale B of another firm") + form))
                << "CenaHurtowaB"
                << "6"
                << "p" << priceKind.arg(QStringLiteral("CenaHurtowaB")).arg(6);
            QTest::newRow(qPrintable(QStringLiteral("wholesale C never chosen") + form))
                << "CenaHurtowaC"
                << "0"
                << "p" << priceKind.arg(QStringLiteral("CenaHurtowaC")).arg(0);
            QTest::newRow(qPrintable(QStringLiteral("default warehouse 999, stock") + form)) << "DomyslnyMagazyn"
                                                                                             << "999"
                                                                                             << "sa" << warehouse.arg(999);
            QTest::newRow(qPrintable(QStringLiteral("default warehouse of another firm, product data") + form))
                << "DomyslnyMagazyn"
                << "3"
                << "dn" << warehouse.arg(3);
            QTest::newRow(qPrintable(QStringLiteral("summed warehouse 999") + form))
                << "SumujMagazyny"
                << "1, 999"
                << "sa" << QStringLiteral("Ustawienie WFMAG_SumujMagazyny wskazuje magazyn 999, którego nie ma w WF-MAG.");
        }
    }
    void unknownSettingIdWritesNothing()
    {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QFETCH(QString, switches);
        QFETCH(QString, message);
        // Taken from the data tag, which ends in "over sets" for the second half of the rows.
        const bool sets = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String("over sets"));
        resetShopProducts();
        // Every product differs from WF-MAG: a pass with good settings writes them all.
        QCOMPARE(m_stage.shopSql(QStringLiteral("update st_product set price = 1, stock = 1, opt_name = 'stara' "
                                                "where code in ('TST-1', 'TST-2', 'TST-3');")),
                 QString());
        TWFMAGConfig *wf = m_stage.dm->AppConfig()->WFMAGConfigDB();
        // A copy of the whole configuration, written back after the pass so one bad setting does
        // not leak into later tests.
        const TWFMAGConfig before = *wf;
        // The conditional picks which int field receives the numeric value; DomyslnyMagazyn is the
        // last branch.
        if (setting == QLatin1String("SumujMagazyny"))
            wf->SumujMagazyny = value;
        else
            (setting == QLatin1String("CenaDetalicza")  ? wf->CenaDetalicza
             : setting == QLatin1String("CenaHurtowaB") ? wf->CenaHurtowaB
             : setting == QLatin1String("CenaHurtowaC") ? wf->CenaHurtowaC
                                                        : wf->DomyslnyMagazyn) = value.toInt();
        // Rebuilt so a summed-warehouse value takes effect.
        m_stage.dm->PrepareArticleStockExpression();
        TSyncSwitches s;
        s.prices = switches.contains(QLatin1Char('p'));
        s.stock = switches.contains(QLatin1Char('s'));
        s.setAvailability = switches.contains(QLatin1Char('a'));
        s.productData = switches.contains(QLatin1Char('d'));
        s.name = switches.contains(QLatin1Char('n'));
        // Shop snapshot and request count around the pass: nothing may change, and no request may
        // be sent.
        const QStringList shopBefore = shopRows();
        m_stage.shop->clearRequests();
        QString error;
        int modified = -1;
        const bool ok = runPass(sets, s, QStringLiteral("%1,%2,%3").arg(m_p1).arg(m_p2).arg(m_p3), error, modified);
        const QStringList shopAfter = shopRows();
        // Settings and the stock expression are restored before the checks.
        const int requests = int(m_stage.shop->requests().size());
        *wf = before;
        m_stage.dm->PrepareArticleStockExpression();

        QVERIFY(!ok);
        QCOMPARE(modified, 0);
        // The error is the setting's message followed by a fixed notice that nothing was written.
        QCOMPARE(error, message + QStringLiteral("\r\nNic nie zostało zapisane w sklepie; popraw ustawienia w konfiguratorze."));
        QCOMPARE(shopAfter, shopBefore);
        QCOMPARE(requests, 0);
        // The same message must reach the operation log.
        QVERIFY2(logText().contains(message), qPrintable(logText().right(300)));

        // The same products with the settings as they were: written.
        QVERIFY2(runPass(sets, s, QStringLiteral("%1,%2,%3").arg(m_p1).arg(m_p2).arg(m_p3), error, modified), qPrintable(error));
        // With the settings restored, the same products are written. This shows the fixture did
        // have changes that the bad setting held back.
        QVERIFY(modified > 0);
        QVERIFY(shopRows() != shopBefore);
    }

    // An article without a price of a configured kind keeps the shop's price
    // (selling for nothing would be the result otherwise) and is reported by
    // name; its other prices are written.
    void missingPriceKeepsTheShopsPrice_data()
    {
        QTest::addColumn<bool>("sets");
        QTest::addColumn<bool>("wholesaleRow"); // the product has wholesale prices already
        QTest::newRow("product by product, wholesale row there") << false << true;
        QTest::newRow("over sets, wholesale row there") << true << true;
        QTest::newRow("product by product, no wholesale row") << false << false;
        QTest::newRow("over sets, no wholesale row") << true << false;
    }
    void missingPriceKeepsTheShopsPrice()
    {
        QFETCH(bool, sets);
        QFETCH(bool, wholesaleRow);
        // TST-NP: only the wholesale kinds A and B (no retail price, no C).
        static qint64 product = 0;
        if (!product) {
            QVERIFY(articleWithPrices(QStringLiteral("TST-NP"), {2, 3}));
            QCOMPARE(m_stage.shopSql(
                         QStringLiteral("insert into st_product (code, opt_name, price, stock, tax_id) values "
                                        "('TST-NP', 'Artykuł TST-NP', 55, 4, (select id from st_tax where vat = 23 limit 1));")),
                     QString());
            product = m_stage.shopValue(QStringLiteral("select id from st_product where code = 'TST-NP'")).toLongLong();
        }
        // Linked again for each row, because cleanup unlinks it after each one.
        QVERIFY(m_int->LinkProduct(QStringLiteral("TST-NP"), product));
        m_unlinkAfter << QStringLiteral("TST-NP");
        // resetShopProducts deletes all wholesale rows, so the no-row cases start empty.
        resetShopProducts();
        QCOMPARE(m_stage.shopSql(QStringLiteral("update st_product set price = 55 where id = %1;").arg(product)), QString());
        // Existing wholesale values. C (33, gross 40.59) has no WF-MAG price and must survive the
        // pass.
        if (wholesaleRow)
            QCOMPARE(
                m_stage.shopSql(QStringLiteral("insert into st_product_has_wholesale (product_id, price_a, price_b, price_c, "
                                               "opt_price_brutto_a, opt_price_brutto_b, opt_price_brutto_c) "
                                               "values (%1, 1, 2, 33, 1.23, 2.46, 40.59);")
                                    .arg(product)),
                QString());
        m_stage.shop->clearRequests();
        TSyncSwitches s;
        s.prices = true;
        QString error;
        int modified = -1;
        const bool ok = runPass(sets, s, QStringLiteral("%1,%2").arg(m_p1).arg(product), error, modified);
        QVERIFY(!ok);
        // The error lists both missing kinds, retail 1 and C 4, and says the shop keeps its price.
        QCOMPARE(error, QStringLiteral("Artykuł TST-NP: brak ceny w WF-MAG: WFMAG_CenaDetalicza = 1, WFMAG_CenaHurtowaC = 4; "
                                       "w sklepie pozostaje dotychczasowa cena."));
        QCOMPARE(modified, 0);
        QCOMPARE(webApiCalls(QStringLiteral("UpdateProduct")), 0);
        QCOMPARE(
            m_stage.shopValue(QStringLiteral("select cast(price as char) from st_product where id = %1").arg(product)).toString(),
            QStringLiteral("55.00"));
        // A and B come from kinds 2 and 3: 80 and 70 net, 98.40 and 86.10 gross. C keeps 33/40.59
        // when a row was there, and otherwise stays NULL.
        QCOMPARE(
            m_stage
                .shopValue(QStringLiteral("select concat_ws('|', price_a, price_b, ifnull(price_c, 'NULL'), opt_price_brutto_a, "
                                          "opt_price_brutto_b, ifnull(opt_price_brutto_c, 'NULL')) "
                                          "from st_product_has_wholesale where product_id = %1")
                               .arg(product))
                .toString(),
            wholesaleRow ? QStringLiteral("80.00|70.00|33.00|98.40|86.10|40.59")
                         : QStringLiteral("80.00|70.00|NULL|98.40|86.10|NULL"));
        // Exactly one row: an existing row is updated, not duplicated.
        QCOMPARE(
            m_stage.shopValue(QStringLiteral("select count(*) from st_product_has_wholesale where product_id = %1").arg(product))
                .toInt(),
            1);
        // The other product of the pass is in step (its wholesale row written).
        QCOMPARE(m_stage.shopValue(QStringLiteral("select price_a from st_product_has_wholesale where product_id = %1").arg(m_p1))
                     .toDouble(),
                 80.0);
    }

    // ---- export to the shop ----

    // A new product is made only with its retail price and from price kinds
    // WF-MAG has; a missing wholesale price is left out and reported.
    void exportNeedsTheConfiguredPrices_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("kinds");  // the article's price kinds
        QTest::addColumn<int>("wholesaleA"); // the setting for the export
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("wholesale"); // the new product's row
        // Each row uses its own index, so the article is new to the shop. E1 lacks retail kind 1
        // and is not added. E2 has every kind, but wholesale A points at kind 999. E3 lacks C and
        // is added with retail 90, A 80, B 70 and C NULL.
        QTest::newRow("no retail price")
            << "TST-E1"
            << "2,3,4" << 2 << false
            << "Artykuł TST-E1: brak ceny w WF-MAG: WFMAG_CenaDetalicza = 1; produkt nie został dodany do sklepu."
            << "";
        QTest::newRow("price kind WF-MAG lacks")
            << "TST-E2"
            << "1,2,3,4" << 999 << false
            << "Ustawienie WFMAG_CenaHurtowaA wskazuje rodzaj ceny 999, którego nie ma w firmie "
               "WF-MAG (id firmy 1).\r\nNic nie zostało zapisane w sklepie; popraw ustawienia w "
               "konfiguratorze."
            << "";
        QTest::newRow("no wholesale price C")
            << "TST-E3"
            << "1,2,3" << 2 << true << "Artykuł TST-E3: brak ceny w WF-MAG: WFMAG_CenaHurtowaC = 4; produkt dodano bez tej ceny."
            << "80.00|70.00|NULL";
    }
    void exportNeedsTheConfiguredPrices()
    {
        QFETCH(QString, index);
        QFETCH(QString, kinds);
        QFETCH(int, wholesaleA);
        QFETCH(bool, created);
        QFETCH(QString, message);
        QFETCH(QString, wholesale);
        QList<int> kindList;
        for (const QString &k : kinds.split(QLatin1Char(',')))
            kindList << k.toInt();
        // Listed for cleanup, so any product created here is unlinked after the test.
        QVERIFY(articleWithPrices(index, kindList));
        m_unlinkAfter << index;
        QCOMPARE(m_stage.shopSql(QStringLiteral("insert into st_category (opt_name) values ('Eksport %1');").arg(index)),
                 QString());
        const qint64 category =
            m_stage.shopValue(QStringLiteral("select id from st_category where opt_name = 'Eksport %1'").arg(index)).toLongLong();
        // Read with the current settings, before wholesaleA is changed below.
        const QSqlRecord row = exportRow(index);
        QVERIFY(!row.isEmpty());
        TWFMAGConfig *wf = m_stage.dm->AppConfig()->WFMAGConfigDB();
        wf->CenaHurtowaA = wholesaleA;
        m_stage.shop->clearRequests();
        QString error;
        const qint64 id = m_int->ExportArticleToShop(row, error, category);
        // Put back to kind 2 straight after the export, before the checks.
        wf->CenaHurtowaA = 2;
        QCOMPARE(id > 0, created);
        QCOMPARE(error, message);
        const int products =
            m_stage.shopValue(QStringLiteral("select count(*) from st_product where code = '%1'").arg(index)).toInt();
        QCOMPARE(products, created ? 1 : 0);
        // A product exists only when exactly one AddProduct call was made.
        QCOMPARE(webApiCalls(QStringLiteral("AddProduct")), created ? 1 : 0);
        if (created) {
            QCOMPARE(
                m_stage.shopValue(QStringLiteral("select cast(price as char) from st_product where id = %1").arg(id)).toString(),
                QStringLiteral("90.00"));
            QCOMPARE(m_stage
                         .shopValue(QStringLiteral("select concat_ws('|', price_a, price_b, ifnull(price_c, 'NULL')) from "
                                                   "st_product_has_wholesale where product_id = %1")
                                        .arg(id))
                         .toString(),
                     wholesale);
        }
    }

    void exportParamsRules_data()
    {
        QTest::addColumn<QString>(
            "checked"); // p s a d n c o r (prices, stock, availability, data, name, code, description, producer)
        QTest::addColumn<bool>("availabilityEnabled");
        QTest::addColumn<bool>("dataBoxesEnabled");
        QTest::addColumn<bool>("start");
        // The rows imply these rules: availability is enabled only with stock, and the data boxes
        // only with product data. Start needs prices, stock, or data with at least one box
        // checked, so "a", "d" and "ncor" alone cannot start.
        QTest::newRow("nothing") << "" << false << false << false;
        QTest::newRow("prices") << "p" << false << false << true;
        QTest::newRow("stock unchecked keeps availability mark") << "a" << false << false << false;
        QTest::newRow("stock") << "sa" << true << false << true;
        QTest::newRow("data without its boxes") << "d" << false << true << false;
        QTest::newRow("data with a box") << "dr" << false << true << true;
        QTest::newRow("boxes without data") << "ncor" << false << false << false;
        QTest::newRow("everything") << "psadncor" << true << true << true;
    }
    void exportParamsRules()
    {
        QFETCH(QString, checked);
        QFETCH(bool, availabilityEnabled);
        QFETCH(bool, dataBoxesEnabled);
        QFETCH(bool, start);
        TSyncSwitches s;
        s.prices = checked.contains(QLatin1Char('p'));
        s.stock = checked.contains(QLatin1Char('s'));
        s.setAvailability = checked.contains(QLatin1Char('a'));
        s.productData = checked.contains(QLatin1Char('d'));
        s.name = checked.contains(QLatin1Char('n'));
        s.code = checked.contains(QLatin1Char('c'));
        s.description = checked.contains(QLatin1Char('o'));
        s.producer = checked.contains(QLatin1Char('r'));
        // Maps the switches to which controls are enabled and whether the export may start.
        const TExportParamsEnabled e = ExportParamsRules(s);
        QCOMPARE(e.setAvailability, availabilityEnabled);
        QCOMPARE(e.productDataBoxes, dataBoxesEnabled);
        QCOMPARE(e.start, start);
    }

    void exportArticleToShop()
    {
        // A new article with a photo, and two shop categories.
        QCOMPARE(
            m_stage.wfmagSql(QStringLiteral(
                "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, OPIS, PRODUCENT, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN)"
                " values (1, 'TST-Ż4', 'Szlifierka kątowa', 'Opis szlifierki', 'Bosch', 1, '23', '23', 12)\n"
                "insert into dbo.CENA_ARTYKULU (ID_ARTYKULU, ID_CENY, CENA_NETTO, CENA_BRUTTO)"
                " select a.ID_ARTYKULU, c.ID_CENY, 200 - c.ID_CENY, (200 - c.ID_CENY) * 1.23 from dbo.ARTYKUL a, dbo.CENA c"
                " where a.INDEKS_KATALOGOWY = 'TST-Ż4' and c.ID_FIRMY = 1 and c.ID_CENY <= 4\n"
                "insert into dbo.ARTYKUL_BLOB (INDEKS_KATALOGOWY, NAZWA, ZDJECIE) values ('TST-Ż4', 'szlifierka.png', 0x89504E470D0A1A0A0000000D49484452)")),
            QString());
        // Two target categories: the export goes to the first, then the same article is exported
        // to the second.
        QCOMPARE(m_stage.shopSql(QStringLiteral("insert into st_category (opt_name) values ('Elektronarzędzia'), ('Promocje');")),
                 QString());
        const qint64 tools =
            m_stage.shopValue(QStringLiteral("select id from st_category where opt_name = 'Elektronarzędzia'")).toLongLong();
        const qint64 promo =
            m_stage.shopValue(QStringLiteral("select id from st_category where opt_name = 'Promocje'")).toLongLong();
        // The article's id in warehouse 1, bound into the query below.
        const int articleId = WFMag::FindArticleId(m_stage.dm->MSConn(), QStringLiteral("TST-Ż4"), 1);
        QVERIFY(articleId > 0);
        // Builds the export row with kinds 1 to 4 bound literally. The nets are 200 - kind, so
        // wholesale A (kind 2) is 198.
        auto article = [&] {
            QSqlRecord row;
            QSqlQuery q(m_stage.dm->MSConn());
            q.setForwardOnly(true);
            q.prepare(m_stage.dm->msQryArtsToExportSql());
            q.bindValue(QStringLiteral(":idCenyDetal"), 1);
            q.bindValue(QStringLiteral(":idCenyHurtA"), 2);
            q.bindValue(QStringLiteral(":idCenyHurtB"), 3);
            q.bindValue(QStringLiteral(":idCenyHurtC"), 4);
            q.bindValue(QStringLiteral(":idArtykulu"), articleId);
            q.exec();
            if (q.next())
                row = q.record();
            q.finish();
            return row;
        };
        // With availability off, the new product's availability_id must be NULL.
        m_stage.dm->AppConfig()->WFMAGConfigDB()->SyncStockSetAvailability = false;
        // Picture files matching TST-Z4_* are cleared from the temp folder first, so the emptiness
        // check at the end reflects only this export.
        for (const QString &stale : QDir::temp().entryList({QStringLiteral("TST-Z4_*")}))
            QDir::temp().remove(stale);
        QString error;
        const qint64 id = m_int->ExportArticleToShop(article(), error, tools);
        QVERIFY2(id > 0, qPrintable(error));
        QCOMPARE(m_stage.shopValue(QStringLiteral("select opt_name from st_product where id = %1").arg(id)).toString(),
                 QStringLiteral("Szlifierka kątowa"));
        // Stock 12, as inserted for warehouse 1.
        QCOMPARE(m_stage.shopValue(QStringLiteral("select stock from st_product where id = %1").arg(id)).toInt(), 12);
        QVERIFY(m_stage.shopValue(QStringLiteral("select availability_id from st_product where id = %1").arg(id)).isNull());
        QCOMPARE(m_stage.shopValue(QStringLiteral("select price_a from st_product_has_wholesale where product_id = %1").arg(id))
                     .toDouble(),
                 198.0);
        // The article's blob row becomes one shop image.
        QCOMPARE(m_stage.shopValue(QStringLiteral("select count(*) from st_product_image where product_id = %1").arg(id)).toInt(),
                 1);
        QVERIFY(m_int->IsProductInCategory(tools, id));
        QCOMPARE(m_int->FindProductByWFMagIndex(QStringLiteral("TST-Ż4")), id);
        QVERIFY(QDir::temp().entryList({QStringLiteral("TST-Z4_*")}).isEmpty()); // pictures removed

        // Exporting to the same category again returns 0 and adds nothing. Another category
        // returns the existing id and adds the product there, still as one product row.
        QCOMPARE(m_int->ExportArticleToShop(article(), error, tools), 0);  // already there
        QCOMPARE(m_int->ExportArticleToShop(article(), error, promo), id); // added to another category too
        QVERIFY(m_int->IsProductInCategory(promo, id) && m_int->IsProductInCategory(tools, id));
        QCOMPARE(m_stage.shopValue(QStringLiteral("select count(*) from st_product where code = 'TST-Ż4'")).toInt(), 1);
    }

    void lookupLists()
    {
        // Refreshed before counting. The availability list holds the three bands inserted in
        // initTestCase.
        m_stage.dm->RefreshAvailabilityList();
        m_stage.dm->RefreshOrderStatusList();
        m_stage.dm->RefreshOrderCurrencyList();
        QCOMPARE(m_stage.dm->MyQryAvailabilityList()->rowCount(), 3);
        QVERIFY(m_stage.dm->MyQryOrderStatus()->rowCount() > 0);
        QCOMPARE(m_stage.dm->MyQryOrderStatus()->record().fieldName(2), QStringLiteral("type"));
        QVERIFY(m_stage.dm->MyQryOrderCurrencyList()->rowCount() > 0);
    }

    // ---- scheduler ----

    void startAndStop()
    {
        TWFMAGConfig *wf = m_stage.dm->AppConfig()->WFMAGConfigDB();
        RecordingTray tray;
        // With every interval at 0, start refuses, shows one warning balloon and leaves sync
        // inactive.
        wf->SyncTimePrice = wf->SyncTimeStock = wf->SyncTimeOrder = wf->SyncTimeInventData = 0;
        m_stage.dm->StartBackgroundSync(&tray);
        QVERIFY(!m_stage.dm->IsBackgroundSyncActive());
        QCOMPARE(tray.balloons.size(), 1);
        QCOMPARE(tray.balloons[0].icon, ITrayNotifier::Warning);
        QCOMPARE(
            tray.balloons[0].text,
            QStringLiteral(
                "Synchronizacja w tle nie została uruchomiona!\r\nNie ustawiono automatycznej synchronizacji w konfiguratorze."));

        // With only prices set, only the price timer runs, at 15 × 60000 = 900000 ms.
        wf->SyncTimePrice = 15;
        m_stage.dm->StartBackgroundSync(&tray);
        QVERIFY(m_stage.dm->IsBackgroundSyncActive());
        QVERIFY(m_stage.dm->tmrPrices()->isActive() && !m_stage.dm->tmrStock()->isActive());
        QCOMPARE(m_stage.dm->tmrPrices()->interval(), 15 * 60000);
        QCOMPARE(tray.balloons.last().text, QStringLiteral("Synchronizacja w tle została uruchomiona.\r\nCeny co 15 min"));
        wf->SyncTimeStock = 5;
        wf->SyncTimeOrder = 2;
        wf->SyncTimeInventData = 60;
        // Starting again with all four intervals set lists each one in the balloon, in the order
        // prices, stock, orders, product data.
        m_stage.dm->StartBackgroundSync(&tray);
        QCOMPARE(
            tray.balloons.last().text,
            QStringLiteral(
                "Synchronizacja w tle została uruchomiona.\r\nCeny co 15 min\r\nStany co 5 min\r\nZamowienia co 2 min\r\nDane towarów co 60 min"));
        m_stage.dm->StopBackgroundSync(&tray);
        QVERIFY(!m_stage.dm->IsBackgroundSyncActive());
        QCOMPARE(tray.balloons.last().text, QStringLiteral("Synchronizacja w tle została zatrzymana."));
        const int before = tray.balloons.size();
        // A null tray is accepted by both start and stop, and nothing is recorded.
        m_stage.dm->StartBackgroundSync(nullptr); // no tray: nothing reported
        m_stage.dm->StopBackgroundSync(nullptr);
        QCOMPARE(tray.balloons.size(), before);
    }

    // A database error of the status feedback comes after the report of the
    // order batch, never in its place.
    void statusFeedbackErrorFollowsTheBatchReport()
    {
        RecordingTray tray;
        TWFMAGConfig *wf = m_stage.dm->AppConfig()->WFMAGConfigDB();
        wf->SyncTimeOrder = 1;
        // Started and stopped once, then the balloons are cleared, so what follows counts only the
        // timer run's balloons.
        m_stage.dm->StartBackgroundSync(&tray);
        m_stage.dm->StopBackgroundSync(nullptr);
        tray.balloons.clear();
        int balloonsBeforeError = -1;
        QString errorText;
        // The hook records how many balloons were shown when the error arrived, which places the
        // error relative to the batch report.
        m_stage.dm->UnhandledError = [&](const QString &text) {
            balloonsBeforeError = int(tray.balloons.size());
            errorText = text;
        };
        // The batch (no pending orders) still reads the link table; the
        // status feedback's read of the WF-MAG order ids fails.
        QCOMPARE(
            m_stage.shopSql(QStringLiteral("alter table ol_wfmag_order_ext change wfmag_id_zamowienia wfmag_id_x int not null;")),
            QString());
        // One order timer run; the renamed column makes the feedback's read fail.
        m_stage.dm->tmrOrdersTimer();
        // The column is renamed back before the checks, so later tests see the normal link table.
        QCOMPARE(
            m_stage.shopSql(QStringLiteral("alter table ol_wfmag_order_ext change wfmag_id_x wfmag_id_zamowienia int not null;")),
            QString());
        // The hook is removed before the checks.
        m_stage.dm->UnhandledError = nullptr;
        QCOMPARE(tray.balloons.size(), 2); // the start, then the batch
        QCOMPARE(tray.balloons[1].title, QStringLiteral("Synchronizacja w tle [Zamówienia]"));
        QVERIFY2(tray.balloons[1].text.contains(QStringLiteral("Przepisano zamówień: 0")), qPrintable(tray.balloons[1].text));
        // Two balloons were already shown when the error came, so the error followed the batch
        // report.
        QCOMPARE(balloonsBeforeError, 2);
        QVERIFY2(errorText.contains(QStringLiteral("wfmag_id_zamowienia")), qPrintable(errorText));
        // The run summary is marked failed and holds both the batch report and the error.
        QVERIFY(!m_stage.dm->LastRunOk);
        QVERIFY2(m_stage.dm->LastRunText.contains(QStringLiteral("Przepisano zamówień: 0"))
                     && m_stage.dm->LastRunText.contains(QStringLiteral("wfmag_id_zamowienia")),
                 qPrintable(m_stage.dm->LastRunText));
    }

    // A shop restart ends every session, while the engine still counts its
    // own as fresh: the next call signs in once more and the pass goes on.
    void expiredShopSessionsAreRecovered_data()
    {
        QTest::addColumn<bool>("duringThePass");
        QTest::newRow("before a timer's pass") << false;
        QTest::newRow("between two products of a pass") << true;
    }
    void expiredShopSessionsAreRecovered()
    {
        QFETCH(bool, duringThePass);
        resetShopProducts();
        QCOMPARE(m_stage.shopSql(QStringLiteral("update st_product set price = 1 where id in (%1, %2);").arg(m_p1).arg(m_p3)),
                 QString());
        m_stage.shop->clearRequests();
        QString error;
        int modified = 0;
        // PumpMessages is called between products. Its first call expires every shop session, so
        // the next update meets an expired session.
        if (duringThePass) {
            int products = 0;
            m_int->PumpMessages = [&] {
                if (++products == 1)
                    m_stage.shop->expireAllSessions();
            };
            TSyncSwitches s;
            s.prices = true;
            const bool ok = m_int->SynchronizeProducts(s, m_stage.dm->msQryArtsToExportSql(), error, modified,
                                                       QStringLiteral("%1,%2").arg(m_p1).arg(m_p3), true,
                                                       QString::fromUtf8(TDM::kArtDataToCompareSql));
            m_int->PumpMessages = nullptr;
            QVERIFY2(ok, qPrintable(error));
            QCOMPARE(modified, 2);
        } else {
            // Sessions expire before the timer's first pass.
            m_stage.shop->expireAllSessions();
            RecordingTray tray;
            TWFMAGConfig *wf = m_stage.dm->AppConfig()->WFMAGConfigDB();
            wf->SyncTimePrice = 1;
            m_stage.dm->StartBackgroundSync(&tray);
            // The interval is shortened to 50 ms so the pass runs soon; QTRY waits up to 30 s for
            // three balloons.
            m_stage.dm->tmrPrices()->setInterval(50);
            QTRY_VERIFY_WITH_TIMEOUT(tray.balloons.size() >= 3, 30000); // started, the pass, its outcome
            m_stage.dm->StopBackgroundSync(nullptr);
            // The third balloon is the pass outcome: both products, at price 1 against 90, were
            // updated.
            QCOMPARE(tray.balloons[2].title, QStringLiteral("Synchronizacja w tle [Ceny]"));
            QVERIFY2(tray.balloons[2].text.startsWith(
                         QStringLiteral("Uaktualnienie przebiegło pomyślnie.\r\nZmodyfikowano produktów: 2")),
                     qPrintable(tray.balloons[2].text));
        }
        // In both cases exactly one new sign-in was needed, and both prices reached 90.
        QCOMPARE(webApiCalls(QStringLiteral("doLogin")), 1);
        for (const qint64 id : {m_p1, m_p3})
            QCOMPARE(m_stage.shopValue(QStringLiteral("select price from st_product where id = %1").arg(id)).toDouble(), 90.0);
    }

    // Timers run while a web API call waits: a tick that comes then is put
    // off until the call has ended, instead of running into a busy web API.
    void aTickDuringAWebApiWaitRunsAfterIt()
    {
        RecordingTray tray;
        TWFMAGConfig *wf = m_stage.dm->AppConfig()->WFMAGConfigDB();
        wf->SyncTimeOrder = 1;
        m_stage.dm->StartBackgroundSync(&tray);
        const int started = int(tray.balloons.size());
        // The next noop request waits 800 ms; PingSession below is expected to make that request.
        m_stage.shop->delayNext(QStringLiteral("noop"), 800);
        bool ticked = false;
        // Fires 100 ms in, while PingSession is still waiting, and ticks the order timer from
        // inside the wait.
        QTimer::singleShot(100, [&] {
            ticked = true;
            m_stage.dm->tmrOrdersTimer();
        });
        m_stage.dm->WebApi()->WebAPI()->PingSession();
        // The tick happened during the call, yet added no balloon.
        QVERIFY(ticked);
        QCOMPARE(int(tray.balloons.size()), started); // nothing ran inside the wait
        // Afterwards the deferred run shows its start and its outcome.
        QTRY_VERIFY_WITH_TIMEOUT(int(tray.balloons.size()) >= started + 2, 10000);
        m_stage.dm->StopBackgroundSync(nullptr);
        QCOMPARE(tray.balloons[started].text, QStringLiteral("Wystartowano pobieranie zamówień."));
        QCOMPARE(tray.balloons[started + 1].title, QStringLiteral("Synchronizacja w tle [Zamówienia]"));
    }

    // A failed lookup of a producer is not "no such producer": nothing is made.
    void failedProducerLookupMakesNoProducer()
    {
        // A second shop connection that will hold a write lock on st_producer, so the engine's
        // lookup cannot finish.
        QSqlDatabase other = TestMariaDb::connection(QStringLiteral("locker"), m_stage.shopDb);
        QVERIFY2(other.open(), qPrintable(other.lastError().text()));
        {
            QSqlQuery lock(other);
            QVERIFY2(lock.exec(QStringLiteral("lock tables st_producer write")), qPrintable(lock.lastError().text()));
            QSqlQuery wait(m_stage.dm->myConn());
            // The engine's shop session gives up a lock wait after 1 s and web API calls after 3
            // s, so the lookup fails quickly instead of hanging. Both limits are put back right
            // after the call.
            QVERIFY(wait.exec(QStringLiteral("set session lock_wait_timeout = 1")));
            stwebapi::TSoapProxy::setTimeoutSeconds(3);
            m_stage.shop->clearRequests();
            QString error;
            const qint64 id = m_int->GetProducerId(QStringLiteral("Producent Zablokowany"), error);
            stwebapi::TSoapProxy::setTimeoutSeconds(60);
            QVERIFY(wait.exec(QStringLiteral("set session lock_wait_timeout = default")));
            QVERIFY(lock.exec(QStringLiteral("unlock tables")));
            // A failed lookup returns 0 with an error naming the producer, and no AddProducer is
            // sent.
            QCOMPARE(id, 0);
            QVERIFY2(error.contains(QStringLiteral("Producent Zablokowany")), qPrintable(error));
            QCOMPARE(webApiCalls(QStringLiteral("AddProducer")), 0);
        }
        other.close();
        // The handle is reset before removeDatabase, so no copy of the connection is still held
        // when it is removed.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("locker"));
        QTest::qWait(500); // a request the shop was still holding would have finished by now
        // Once the lock is gone, the producer still does not exist.
        QCOMPARE(m_stage.shopValue(QStringLiteral("select count(*) from st_producer where opt_name = 'Producent Zablokowany'"))
                     .toInt(),
                 0);
    }

    // The new product cannot be linked: it is taken back out of the shop and
    // the export fails with the link's error, so a later export can succeed.
    void exportWhoseLinkFailsLeavesNoProduct()
    {
        // Article TST-LNK gets all four kinds at net 40.
        QCOMPARE(
            m_stage.wfmagSql(QStringLiteral(
                "insert into dbo.ARTYKUL (ID_MAGAZYNU, INDEKS_KATALOGOWY, NAZWA, ID_JEDNOSTKI, VAT_SPRZEDAZY, VAT_ZAKUPU, STAN)"
                " values (1, 'TST-LNK', 'Nowy do połączenia', 1, '23', '23', 3)\n"
                "insert into dbo.CENA_ARTYKULU (ID_ARTYKULU, ID_CENY, CENA_NETTO, CENA_BRUTTO)"
                " select a.ID_ARTYKULU, c.ID_CENY, 40, 49.2 from dbo.ARTYKUL a, dbo.CENA c"
                " where a.INDEKS_KATALOGOWY = 'TST-LNK' and c.ID_FIRMY = 1 and c.ID_CENY <= 4")),
            QString());
        QCOMPARE(m_stage.shopSql(QStringLiteral("insert into st_category (opt_name) values ('Łączone');")), QString());
        const qint64 category =
            m_stage.shopValue(QStringLiteral("select id from st_category where opt_name = 'Łączone'")).toLongLong();
        const int articleId = WFMag::FindArticleId(m_stage.dm->MSConn(), QStringLiteral("TST-LNK"), 1);
        QVERIFY(articleId > 0);
        QSqlRecord row;
        {
            QSqlQuery q(m_stage.dm->MSConn());
            q.setForwardOnly(true);
            q.prepare(m_stage.dm->msQryArtsToExportSql());
            // All four price placeholders get kind 1, so every price in the row is 40 net.
            for (const char *p : {":idCenyDetal", ":idCenyHurtA", ":idCenyHurtB", ":idCenyHurtC"})
                q.bindValue(QLatin1String(p), 1);
            q.bindValue(QStringLiteral(":idArtykulu"), articleId);
            QVERIFY(q.exec() && q.next());
            row = q.record();
        }
        // The trigger refuses any insert into the product link table, so the link step fails after
        // the product has been added.
        QCOMPARE(
            m_stage.shopSql(QStringLiteral("create trigger ol_link_refused before insert on ol_wfmag_product_ext for each row "
                                           "signal sqlstate '45000' set message_text = 'Zapis polaczenia odrzucony';")),
            QString());
        QString error;
        const qint64 id = m_int->ExportArticleToShop(row, error, category);
        // Dropped before the checks so later links work.
        QCOMPARE(m_stage.shopSql(QStringLiteral("drop trigger ol_link_refused;")), QString());
        QCOMPARE(id, 0);
        QVERIFY2(error.contains(QStringLiteral("Zapis polaczenia odrzucony")), qPrintable(error));
        // No TST-LNK product remains in the shop.
        QCOMPARE(m_stage.shopValue(QStringLiteral("select count(*) from st_product where code = 'TST-LNK'")).toInt(), 0);
        // A second export, now able to link, creates the product and links it to TST-LNK.
        const qint64 again = m_int->ExportArticleToShop(row, error, category);
        QVERIFY2(again > 0, qPrintable(error));
        QCOMPARE(m_int->FindProductByWFMagIndex(QStringLiteral("TST-LNK")), again);
    }

    void aRunThatOutlastsItsIntervalIsNotStartedTwice()
    {
        resetShopProducts();
        RecordingTray tray;
        TWFMAGConfig *wf = m_stage.dm->AppConfig()->WFMAGConfigDB();
        wf->SyncTimePrice = 1;
        // Started and stopped once, then the balloons are cleared, so only the direct timer calls
        // below count.
        m_stage.dm->StartBackgroundSync(&tray);
        m_stage.dm->StopBackgroundSync(nullptr);
        tray.balloons.clear();
        int nested = 0;
        // Each message pump inside the run ticks the price timer again, as a due timer would.
        m_int->PumpMessages = [&] {
            ++nested;
            m_stage.dm->tmrPricesTimer(); // a tick while the run is in progress
        };
        m_stage.dm->tmrPricesTimer();
        m_int->PumpMessages = nullptr;
        // The nested ticks happened but started no second run: there is one start balloon and one
        // outcome balloon.
        QVERIFY(nested > 0);
        QCOMPARE(tray.balloons.size(), 2); // one start, one outcome
        QCOMPARE(tray.balloons[0].text, QStringLiteral("Proces synchronizacji cen wystartował."));
        QCOMPARE(tray.balloons[1].title, QStringLiteral("Synchronizacja w tle [Ceny]"));
        QVERIFY2(
            tray.balloons[1].text.startsWith(QStringLiteral("Uaktualnienie przebiegło pomyślnie.\r\nZmodyfikowano produktów: ")),
            qPrintable(tray.balloons[1].text));
        // After the run ends, a new tick starts normally and adds two more balloons.
        m_stage.dm->tmrPricesTimer(); // the flag is clear again
        QCOMPARE(tray.balloons.size(), 4);
    }
};

// Provides main with an application object, which the timers and event-loop waits in the scheduler
// tests need.
QTEST_MAIN(TestSync)
#include "tst_sync.moc"
