// olnk5-sync: the synchronisation without the client window, for machines where
// nobody keeps the client open. One pass and exit, or the four timers until
// stopped. As a systemd service (Type=notify) it reports ready once started,
// keeps the watchdog fed from its event loop and reports when it stops; its
// standard output is the service's journal.

#include "app/sync/SyncRunner.h"
#include "app/sync/SystemdNotify.h"
#include "core/engine/TDM.h"
#include "core/engine/TRunOutcome.h"
#include "core/shell/Platform.h"
#include "core/shell/PolishTranslations.h"
#include "core/shell/StopRequest.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>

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
    Platform::KeepSecretsInProcess(); // passwords are held from here on: no core dumps
    // Under a service manager standard output is a pipe: every line goes out
    // as soon as it is complete, so that the journal keeps up with the runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
        QStringLiteral(
            "Folder z plikami OLNK5_MSSQLCon.ini i OLNK5_log.ini (domyślnie folder programu; po instalacji w systemie folder użytkownika)."),
        QStringLiteral("folder"));
    const QCommandLineOption loginOpt(QStringLiteral("login"), QStringLiteral("Identyfikator operatora WF-MAG."),
                                      QStringLiteral("login"));
    const QCommandLineOption firmOpt(QStringLiteral("firm"), QStringLiteral("Id firmy WF-MAG, gdy operator ma dostęp do kilku."),
                                     QStringLiteral("id"));
    const QCommandLineOption historyOpt(
        QStringLiteral("history"),
        QStringLiteral("Ostatnie przebiegi synchronizacji (liczba jako argument, domyślnie 20) i otwarte problemy."));
    const QCommandLineOption retryOpt(QStringLiteral("retry"),
                                      QStringLiteral("Ponów otwarte problemy (kod wyjścia 1, gdy coś nadal się nie udaje)."));
    parser.addOptions({onceOpt, serviceOpt, configOpt, loginOpt, firmOpt, historyOpt, retryOpt});
    parser.addPositionalArgument(QStringLiteral("N"), QStringLiteral("Liczba przebiegów dla --history."), QStringLiteral("[N]"));
    parser.process(app);

    const QString once = parser.value(onceOpt).trimmed().toLower();
    const bool service = parser.isSet(serviceOpt);
    const bool history = parser.isSet(historyOpt);
    const bool retry = parser.isSet(retryOpt);
    if (int(!once.isEmpty()) + int(service) + int(history) + int(retry) != 1) {
        err << "Podaj dokładnie jedną z opcji --once RODZAJ, --service, --history [N] albo --retry.\n";
        return 2;
    }
    int historyRuns = 20;
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty()) {
        bool numeric = false;
        historyRuns = positional.first().toInt(&numeric);
        if (!history || positional.size() > 1 || !numeric || historyRuns < 1) {
            err << "Nieprawidłowy argument: " << positional.join(QLatin1Char(' '))
                << " (liczba przebiegów dla --history: liczba całkowita większa od 0).\n";
            return 2;
        }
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

    SystemdNotify notify;
    auto tellManager = [&](const QByteArray &state) {
        QString why;
        if (!notify.Send(state, &why)) {
            err << why << "\n";
            err.flush();
        }
    };
    // A stop ends the run in progress at its next safe point; it reports
    // itself as interrupted.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    SyncRunner runner(options);
    QString error;
    if (!runner.Start(&error)) {
        err << error.replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        if (service)
            tellManager(SystemdNotify::StatusLine(error));
        return 1;
    }

    if (history) {
        QString text;
        if (!runner.HistoryText(historyRuns, &text, &error)) {
            err << error.replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
            return 1;
        }
        out << text;
        return 0;
    }
    if (retry) {
        QString text;
        const bool ok = runner.RetryProblems(&text);
        (ok ? out : err) << text.replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        return ok ? 0 : 1;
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
            if (runner.DM()->LastRunProblems > 0)
                text += QStringLiteral("\r\nProblemy zapisane w historii: %1 (olnk5-sync --history, --retry).")
                            .arg(runner.DM()->LastRunProblems);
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
        const QString text = QStringLiteral(
            "Synchronizacja w tle nie została uruchomiona!\nNie ustawiono automatycznej synchronizacji w konfiguratorze.");
        err << text << "\n";
        tellManager(SystemdNotify::StatusLine(text));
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
            tellManager(QByteArrayLiteral("STOPPING=1"));
            runner.DM()->StopBackgroundSync(nullptr);
        }
        // Quitting inside a run would end every wait of that run at once
        // (and report them as time-outs): the run ends first.
        if (!runner.DM()->RunInProgress())
            app.quit();
    });
    poll.start(200);

    // The watchdog is fed from this event loop (and from the loops a run
    // lets through), at half the interval asked for: a loop that stops
    // turning gets the service restarted.
    QTimer watchdog;
    if (const auto interval = notify.WatchdogInterval(); interval.count() > 0) {
        QObject::connect(&watchdog, &QTimer::timeout, &app, [&, reported = false]() mutable {
            QString why;
            if (!notify.Send(QByteArrayLiteral("WATCHDOG=1"), &why) && !reported) {
                reported = true; // once: the next pings would fail the same way
                err << why << "\n";
                err.flush();
            }
        });
        watchdog.start(int(std::clamp<qint64>(interval.count() / 2000, 1, INT_MAX)));
    }
    tellManager(QByteArrayLiteral("READY=1\n") + SystemdNotify::StatusLine(QStringLiteral("Synchronizacja w tle uruchomiona.")));
    return app.exec();
}
