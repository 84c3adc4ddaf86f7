// olnk5-sync: the synchronisation without the client window, for machines where
// nobody keeps the client open. One pass and exit, or the four timers until
// stopped.

#include "LookAndFeel.h"
#include "StopRequest.h"
#include "SyncRunner.h"
#include "TDM.h"
#include "TRunOutcome.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace {

void onSignal(int)
{
    StopRequest::Request();
}

QString kindArgument(TRunOutcome::Kind kind)
{
    switch (kind) {
    case TRunOutcome::Kind::Prices: return QStringLiteral("prices");
    case TRunOutcome::Kind::Stock: return QStringLiteral("stock");
    case TRunOutcome::Kind::Data: return QStringLiteral("data");
    case TRunOutcome::Kind::Orders: return QStringLiteral("orders");
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    InstallPolishTranslations(app); // Qt's own texts (command-line help) in Polish
    QCoreApplication::setApplicationName(QStringLiteral("olnk5-sync"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OLNK5_VERSION_STRING));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Synchronizacja Ostrolink ST5 bez okna klienta.\n"
                       "Operator WF-MAG: --login lub OLNK5_WFMAG_LOGIN; hasło wyłącznie w zmiennej OLNK5_WFMAG_PASSWORD."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption onceOpt(QStringLiteral("once"),
                                     QStringLiteral("Jedno przejście: prices, stock, data, orders lub all."),
                                     QStringLiteral("rodzaj"));
    const QCommandLineOption serviceOpt(QStringLiteral("service"),
                                        QStringLiteral("Synchronizacja w tle według interwałów z konfiguracji."));
    const QCommandLineOption configOpt(
        QStringLiteral("config-dir"),
        QStringLiteral("Folder z plikami OLNK5_MSSQLCon.ini i OLNK5_log.ini (domyślnie folder programu)."),
        QStringLiteral("folder"));
    const QCommandLineOption loginOpt(QStringLiteral("login"), QStringLiteral("Identyfikator operatora WF-MAG."),
                                      QStringLiteral("login"));
    const QCommandLineOption firmOpt(QStringLiteral("firm"), QStringLiteral("Id firmy WF-MAG, gdy operator ma dostęp do kilku."),
                                     QStringLiteral("id"));
    parser.addOptions({onceOpt, serviceOpt, configOpt, loginOpt, firmOpt});
    parser.process(app);

    const QString once = parser.value(onceOpt).trimmed().toLower();
    const bool service = parser.isSet(serviceOpt);
    if (once.isEmpty() == !service) {
        err << "Podaj dokładnie jedną z opcji --once RODZAJ albo --service.\n";
        return 2;
    }
    QStringList kinds;
    if (!once.isEmpty()) {
        kinds = once == QLatin1String("all") ? SyncRunner::Kinds() : QStringList{once};
        for (const QString &k : kinds)
            if (!SyncRunner::Kinds().contains(k)) {
                err << "Nieznany rodzaj synchronizacji: " << k << "\n";
                return 2;
            }
    }

    SyncRunner::Options options;
    options.configDir = parser.value(configOpt);
    options.login = parser.isSet(loginOpt) ? parser.value(loginOpt) : qEnvironmentVariable("OLNK5_WFMAG_LOGIN");
    options.password = qEnvironmentVariable("OLNK5_WFMAG_PASSWORD");
    options.firmId = parser.value(firmOpt).toInt();
    if (options.login.isEmpty()) {
        err << "Brak identyfikatora operatora WF-MAG (--login lub OLNK5_WFMAG_LOGIN).\n";
        return 2;
    }

    // A stop ends the run in progress at its next safe point; it reports
    // itself as interrupted.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    SyncRunner runner(options);
    QString error;
    if (!runner.Start(&error)) {
        err << error.replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        return 1;
    }

    if (!service) {
        bool allOk = true;
        for (const QString &kind : std::as_const(kinds)) {
            if (StopRequest::Requested()) {
                out << "[" << kind << "] Nie uruchomiono: program jest zatrzymywany.\n";
                allOk = false;
                continue;
            }
            QString summary;
            const bool ok = runner.RunOnce(kind, &summary);
            allOk = allOk && ok;
            QString text = summary.isEmpty() ? QStringLiteral("Zakończono.") : summary;
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            out << "[" << kind << "] " << text << "\n";
            out.flush();
        }
        return allOk ? 0 : 1;
    }

    // Every run's outcome as one line on the standard output (a service
    // manager's journal keeps it), besides its entry in the operation log.
    runner.DM()->RunFinished = [&out](const TRunOutcome &outcome, const QString &text) {
        out << "[" << kindArgument(outcome.kind) << "] " << TRunOutcome::OneLine(text) << "\n";
        out.flush();
    };
    runner.DM()->StartBackgroundSync(nullptr);
    // For trials of the service: the configured minutes counted as this many
    // milliseconds each.
    bool scaled = false;
    const int minuteMs = qEnvironmentVariableIntValue("OLNK5_SYNC_MINUTE_MS", &scaled);
    if (scaled && minuteMs > 0)
        for (QTimer *t :
             {runner.DM()->tmrPrices(), runner.DM()->tmrStock(), runner.DM()->tmrOrders(), runner.DM()->tmrInventData()})
            if (t->isActive())
                t->start(std::max(1, t->interval() / 60000) * minuteMs);
    if (!runner.DM()->IsBackgroundSyncActive()) {
        err << "Synchronizacja w tle nie została uruchomiona!\nNie ustawiono automatycznej synchronizacji w konfiguratorze.\n";
        return 1;
    }
    out << "Synchronizacja w tle uruchomiona; zatrzymanie: SIGTERM lub Ctrl+C.\n";
    out.flush();
    QTimer poll;
    bool stopping = false;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!StopRequest::Requested())
            return;
        if (!stopping) {
            stopping = true;
            runner.DM()->StopBackgroundSync(nullptr);
        }
        // Quitting inside a run would end every wait of that run at once
        // (and report them as time-outs): the run ends first.
        if (!runner.DM()->RunInProgress())
            app.quit();
    });
    poll.start(200);
    return app.exec();
}
