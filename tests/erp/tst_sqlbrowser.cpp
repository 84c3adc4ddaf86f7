/*
 * Tests SqlServerBrowser on browser-service replies: ParseResponse runs on hand-built datagrams
 * from a data table, and Enumerate runs against a live SsrpResponder on loopback and against a
 * socket that never replies. The loopback test creates and deletes the responder on a worker
 * thread. It uses blocking queued calls, so each step finishes before the main thread goes on.
 */
#include "core/erp/SqlServerBrowser.h"
#include "tools/wfmag-sandbox/tds/SsrpResponder.h"

#include <QTest>
#include <QThread>

class TestSqlBrowser : public QObject
{
    Q_OBJECT

    static QByteArray resp(const QByteArray &text)
    {
        // A reply starts with the type byte 0x05, then the text length as two little-endian bytes;
        // a 300-byte text gives 0x2C 0x01.
        QByteArray d(1, char(0x05));
        d.append(char(text.size() & 0xFF));
        d.append(char(text.size() >> 8));
        return d + text;
    }

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QStringList>("names");
        // A default instance named MSSQLSERVER is listed by its server name alone and a named one
        // as server\instance, in datagram order.
        QTest::newRow("two instances") << resp(
            "ServerName;BIURO;InstanceName;SQLEXPRESS;IsClustered;No;Version;15.0.2000.5;tcp;1433;;"
            "ServerName;BIURO;InstanceName;MSSQLSERVER;IsClustered;No;Version;16.0.1000.6;tcp;1434;np;\\\\BIURO\\pipe\\sql\\query;;")
                                       << QStringList{"BIURO\\SQLEXPRESS", "BIURO"};
        // The header claims 255 bytes but only 13 follow, so the parser rejects the whole reply
        // rather than reading a short one.
        QTest::newRow("size beyond the datagram") << QByteArray("\x05\xFF\x00ServerName;X;;", 16) << QStringList{};
        QTest::newRow("not a response") << QByteArray("\x03") << QStringList{};
        QTest::newRow("no server name") << resp("InstanceName;A;;") << QStringList{};
    }
    void parse()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QStringList, names);
        QStringList got;
        for (const auto &i : SqlServerBrowser::ParseResponse(datagram))
            got << i.displayName();
        QCOMPARE(got, names);
    }

    void enumeratesAnswersOnLoopback()
    {
        // The browser answers from a thread of its own, as a server would.
        QThread thread;
        thread.start();
        QObject context;
        context.moveToThread(&thread);
        wfmag::SsrpResponder *responder = nullptr;
        quint16 port = 0;
        // The call blocks until the lambda has run, so port is set before the check below reads
        // it, and the responder's socket belongs to the worker thread.
        QMetaObject::invokeMethod(
            &context,
            [&] {
                responder = new wfmag::SsrpResponder(QStringLiteral("SANDBOX"), QStringLiteral("WFMAG"), 14330);
                if (responder->listen(QHostAddress::LocalHost, 0))
                    port = responder->udpPort();
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(port > 0);
        const QStringList found = SqlServerBrowser::Enumerate({{QHostAddress::LocalHost, port}}, 1000);
        const auto parsed = SqlServerBrowser::ParseResponse(responder->response());
        QMetaObject::invokeMethod(
            &context,
            [&] {
                delete responder;
                context.moveToThread(nullptr); // back to nobody's, to be destroyed here
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        QCOMPARE(found, QStringList{QStringLiteral("SANDBOX\\WFMAG")});
        QCOMPARE(parsed.value(0).tcpPort, QStringLiteral("14330"));
    }

    void nobodyAnswering()
    {
        QUdpSocket silent;
        QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
        // The socket is bound but never answers, so Enumerate waits out its 200 ms and returns an
        // empty list.
        QVERIFY(SqlServerBrowser::Enumerate({{QHostAddress::LocalHost, silent.localPort()}}, 200).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSqlBrowser)
#include "tst_sqlbrowser.moc"
