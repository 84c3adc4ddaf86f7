// A workstation copying shop orders to WF-MAG in a process of its own, for the
// tests that run several of them at once or end one abruptly.
//
//   order_copy_child --wfmag-port P --wfmag-db DB --mysql-host H --mysql-port P
//                    --mysql-user U --mysql-db DB --backend URL --folder DIR
//                    (--batch | --order ID) [--kill-at STEP]
//
// The MySQL password comes from OLNK5_TEST_MYSQL_PASSWORD. Prints
// "connection <id>" (its shop connection) first, then the outcome. With
// --kill-at the process kills itself (SIGKILL) the first time the copy
// reaches that step, as a crash or a switched-off machine would end it.

#include "core/engine/TDM.h"
#include "core/engine/TIntegratorClass.h"
#include "core/engine/TSession.h"
#include "core/erp/TWFMagSQLConnClass.h"
#include "core/erp/TWFMagUserClass.h"
#include "core/settings/TAppConfig.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlQuery>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const char *stepName(TIntegratorClass::OrderStep step)
{
    using S = TIntegratorClass::OrderStep;
    switch (step) {
    case S::ListRead: return "ListRead";
    case S::BeforeLock: return "BeforeLock";
    case S::Locked: return "Locked";
    case S::OrderAdded: return "OrderAdded";
    case S::PositionsAdded: return "PositionsAdded";
    case S::Confirmed: return "Confirmed";
    case S::Linked: return "Linked";
    case S::Committed: return "Committed";
    case S::Unlocked: return "Unlocked";
    }
    return "";
}

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QStringList valued{QStringLiteral("wfmag-port"), QStringLiteral("wfmag-db"),   QStringLiteral("mysql-host"),
                             QStringLiteral("mysql-port"), QStringLiteral("mysql-user"), QStringLiteral("mysql-db"),
                             QStringLiteral("backend"),    QStringLiteral("folder"),     QStringLiteral("order"),
                             QStringLiteral("kill-at")};
    for (const QString &name : valued)
        parser.addOption(QCommandLineOption(name, name, QStringLiteral("value")));
    parser.addOption(QCommandLineOption(QStringLiteral("batch"), QStringLiteral("batch")));
    parser.process(app);
    const auto value = [&parser](const char *name) { return parser.value(QString::fromLatin1(name)); };

    TDM dm(value("folder"), QStringLiteral("OLNK5_client"));
    dm.WFMagSQLConn()->SetParams(QStringLiteral("127.0.0.1,%1").arg(value("wfmag-port")), value("wfmag-db"));
    QString message;
    if (!TSession(&dm).TestWFMag(&message)) {
        say(QStringLiteral("error ") + message);
        return 2;
    }
    dm.SetFirm(1);
    dm.WFMagUser()->SignedIn(1, QStringLiteral("ADMIN"));
    QString error;
    if (!dm.ConnectShopDatabase(value("mysql-host"), value("mysql-port").toInt(), QStringLiteral("utf8"),
                                qEnvironmentVariable("OLNK5_TEST_MYSQL_PASSWORD"), value("mysql-user"), value("mysql-db"),
                                &error)) {
        say(QStringLiteral("error ") + error);
        return 2;
    }
    TWFMAGConfig *wf = dm.AppConfig()->WFMAGConfigDB();
    wf->DomyslnyMagazyn = 1;
    wf->IdKontrahentaZam = 1;
    wf->IndeksKatUslTransp = QStringLiteral("USL-TRANSPORT");
    wf->IDStatusSOTEPoPrzepisaniu = 3;
    TSOTEConfig *sote = dm.AppConfig()->SOTEConfigDB();
    sote->AdmHostProtocol.clear(); // the address names its protocol
    sote->AdmHostAdddress = value("backend");
    sote->WebAPILogin = QStringLiteral("webapi");
    sote->WebAPIPasswd = QStringLiteral("webapi-demo");
    TSession session(&dm);
    if (!session.SignInWebApi(&message)) {
        say(QStringLiteral("error ") + message);
        return 2;
    }

    {
        QSqlQuery q(dm.myConn());
        q.exec(QStringLiteral("select connection_id()"));
        say(QStringLiteral("connection ") + (q.next() ? q.value(0).toString() : QString()));
    }

    const QString killAt = value("kill-at");
    dm.Integrator()->OrderStepReached = [&killAt](TIntegratorClass::OrderStep step, qint64) {
        if (killAt == QLatin1String(stepName(step)))
            ::kill(::getpid(), SIGKILL);
    };

    if (parser.isSet(QStringLiteral("batch"))) {
        int failed = 0, copied = 0;
        const bool ok = dm.Integrator()->CopyPendingOrdersToWFMag(dm.vtSoteOrderMissingArts(), true, failed, copied, error);
        say(QStringLiteral("batch %1 copied %2 failed %3 %4")
                .arg(ok ? QStringLiteral("ok") : QStringLiteral("failed"))
                .arg(copied)
                .arg(failed)
                .arg(error));
    } else {
        const bool ok = dm.Integrator()->CopyOrderToWFMag(dm.vtSoteOrderMissingArts(), true, error, value("order").toLongLong());
        say(QStringLiteral("order %1 %2").arg(ok ? QStringLiteral("copied") : QStringLiteral("failed"), error));
    }
    session.Close();
    return 0;
}
