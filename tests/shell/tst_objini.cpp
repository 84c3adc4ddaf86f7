/*
 * Tests TOBJIni, which keeps typed values, window placement and table header layout in one INI
 * file named at construction. Values go in and out through WriteValue and ReadValue with a type
 * code from its vt constants; placement is saved under a form's section and restored selectively
 * by pf flags; a view's header layout is stored under the form's section and found again by the
 * view's object name. Each test uses its own file in a shared temporary folder, and the rows of
 * the type test overwrite one key in one file.
 */
#include "ui/common/TOBJIni.h"

#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

class TestObjIni : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Resolves a name inside the test's temporary folder.
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    void roundTripEveryType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << int(TOBJIni::vtText) << QVariant(QStringLiteral("Zażółć = gęślą"));
        QTest::newRow("integer") << int(TOBJIni::vtInteger) << QVariant(-42);
        QTest::newRow("date") << int(TOBJIni::vtDate) << QVariant(QDate(2026, 12, 12));
        QTest::newRow("datetime") << int(TOBJIni::vtDateTime) << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        QTest::newRow("time") << int(TOBJIni::vtTime) << QVariant(QTime(23, 59, 1));
        QTest::newRow("boolean") << int(TOBJIni::vtBoolean) << QVariant(true);
        QTest::newRow("float") << int(TOBJIni::vtFloat) << QVariant(12.3);
        QTest::newRow("currency") << int(TOBJIni::vtCurrency) << QVariant(1234.56);
    }
    void roundTripEveryType()
    {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        TOBJIni ini(path("types.ini"), QString());
        QVERIFY(ini.WriteValue(QStringLiteral("Sekcja"), QStringLiteral("v"), type, value));
        QVariant back;
        QVERIFY(ini.ReadValue(QStringLiteral("Sekcja"), QStringLiteral("v"), back, type, QVariant()));
        // The value read back with the same type code must equal the one written.
        QCOMPARE(back, value);
    }

    void missingKeyGivesDefaultBadValueGivesFalse()
    {
        QFile f(path("bad.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[S]\r\nn=abc\r\n");
        f.close();
        TOBJIni ini(path("bad.ini"), QString());
        QVariant v;
        // A missing key returns true and hands back the default.
        QVERIFY(ini.ReadValue(QStringLiteral("S"), QStringLiteral("absent"), v, TOBJIni::vtInteger, 7));
        QCOMPARE(v, QVariant(7));
        // A value that doesn't parse as an integer returns false and sets v to false, not to the
        // default.
        QVERIFY(!ini.ReadValue(QStringLiteral("S"), QStringLiteral("n"), v, TOBJIni::vtInteger, 7));
        QCOMPARE(v, QVariant(false));
    }

    void maximisedFormKeepsNormalBoundsAndMinimisedIsNeverRestored()
    {
        TOBJIni ini(path("placement.ini"), QString());
        {
            QWidget w;
            w.setGeometry(110, 120, 400, 300);
            ini.SaveFormPlacement(&w, QStringLiteral("TfAppMain"));
            w.setWindowState(Qt::WindowMaximized);
            // FWidth read below is still 400 after this second save while maximised, so the stored
            // size is the normal one, and the state is stored as 2.
            ini.SaveFormPlacement(&w, QStringLiteral("TfAppMain"));
        }
        QVariant v;
        QVERIFY(ini.ReadValue(QStringLiteral("TfAppMain"), QStringLiteral("FWidth"), v, TOBJIni::vtInteger, 0));
        QCOMPARE(v.toInt(), 400);
        QVERIFY(ini.ReadValue(QStringLiteral("TfAppMain"), QStringLiteral("FWindowState"), v, TOBJIni::vtInteger, 0));
        QCOMPARE(v.toInt(), 2);

        QWidget restored;
        restored.setGeometry(0, 0, 100, 100);
        ini.RestoreFormPlacement(&restored, QStringLiteral("TfAppMain"),
                                 TOBJIni::pfPosition | TOBJIni::pfSize | TOBJIni::pfState);
        // With pfState the stored maximised state is applied.
        QVERIFY(restored.windowState() & Qt::WindowMaximized);

        QWidget positionOnly;
        positionOnly.resize(100, 100);
        ini.RestoreFormPlacement(&positionOnly, QStringLiteral("TfAppMain"), TOBJIni::pfPosition);
        QCOMPARE(positionOnly.size(), QSize(100, 100)); // size only with flag 4

        // Stores state 1 to check that a minimised form is not restored minimised.
        QVERIFY(ini.WriteValue(QStringLiteral("TfAppMain"), QStringLiteral("FWindowState"), TOBJIni::vtInteger, 1));
        QWidget minimisedStored;
        ini.RestoreFormPlacement(&minimisedStored, QStringLiteral("TfAppMain"), TOBJIni::pfState);
        QVERIFY(!(minimisedStored.windowState() & Qt::WindowMinimized));
    }

    void formWithoutStoredPlacementKeepsItsOwn()
    {
        TOBJIni ini(path("empty.ini"), QString());
        QWidget w;
        w.setGeometry(50, 60, 320, 240);
        const QRect before = w.geometry();
        ini.RestoreFormPlacement(&w, QStringLiteral("Nowy"), TOBJIni::pfPosition | TOBJIni::pfSize | TOBJIni::pfState);
        // With no section for the form, restore leaves the geometry as it was.
        QCOMPARE(w.geometry(), before);
    }

    void gridLayoutLivesInTheSameFile()
    {
        // The model outlives both views, so the second view sees the same three columns.
        QStandardItemModel model(2, 3);
        TOBJIni ini(path("grid.ini"), QString());
        {
            // This view is destroyed before the restore, so the layout can only come from the
            // file.
            QTableView view;
            view.setObjectName(QStringLiteral("cxGrdProducts"));
            view.setModel(&model);
            view.horizontalHeader()->resizeSection(1, 177);
            // Logical column 2 moves to the front; the restore must give it visual index 0 again.
            view.horizontalHeader()->moveSection(2, 0);
            QVERIFY(ini.SaveViewLayout(&view, QStringLiteral("TfAppMain")));
        }
        QTableView view;
        view.setObjectName(QStringLiteral("cxGrdProducts"));
        view.setModel(&model);
        QVERIFY(ini.RestoreViewLayout(&view, QStringLiteral("TfAppMain")));
        QCOMPARE(view.horizontalHeader()->sectionSize(1), 177);
        QCOMPARE(view.horizontalHeader()->visualIndex(2), 0);
    }
};

QTEST_MAIN(TestObjIni)
#include "tst_objini.moc"
