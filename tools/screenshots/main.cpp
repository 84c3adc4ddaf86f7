// olnk5-screenshots --out DIR --config-dir DIR [--login L] [--only NAME...]
// Runs every registered shot (or those named) and writes their PNG files.
#include "tools/screenshots/ShotRegistry.h"

#include "ui/common/LookAndFeel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTextStream>
#include <QWidget>

// A function-local static is built on its first call, so every caller, including any that runs
// before main, shares one initialized vector.
std::vector<Shot> &shotRegistry()
{
    static std::vector<Shot> shots;
    return shots;
}

bool ShotContext::save(QWidget *widget, const QString &name) const
{
    // The widget is shown first if hidden; events are then pumped for 400 ms in 50 ms slices so
    // pending layout and paint work runs before the grab.
    if (!widget->isVisible())
        widget->show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    // The file is the name plus ".png" inside outDir, e.g. name "about" with --out shots gives
    // shots/about.png; success and failure are both printed.
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(file);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << file << Qt::endl;
    return ok;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ApplyLookAndFeel(app);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({QStringLiteral("out"), QStringLiteral("Folder for the PNG files."), QStringLiteral("dir")});
    p.addOption({QStringLiteral("config-dir"), QStringLiteral("Folder with the connection file."), QStringLiteral("dir")});
    // The login defaults to ADMIN when --login is not given.
    p.addOption({QStringLiteral("login"), QStringLiteral("WF-MAG operator."), QStringLiteral("login"), QStringLiteral("ADMIN")});
    p.addOption({QStringLiteral("only"), QStringLiteral("Run only this shot group (repeatable)."), QStringLiteral("name")});
    p.process(app);
    ShotContext ctx;
    ctx.outDir = p.value(QStringLiteral("out"));
    ctx.configDir = p.value(QStringLiteral("config-dir"));
    ctx.login = p.value(QStringLiteral("login"));
    // The password is read only from the OLNK5_WFMAG_PASSWORD variable, never from the command
    // line.
    ctx.password = qEnvironmentVariable("OLNK5_WFMAG_PASSWORD");
    // Creates the output folder and any missing parents before the first save.
    QDir().mkpath(ctx.outDir);
    const QStringList only = p.values(QStringLiteral("only"));
    int failed = 0;
    for (const Shot &shot : shotRegistry()) {
        // Without --only, every registered shot runs in registry order; with it, only exact name
        // matches run, and repeating the option adds names.
        if (!only.isEmpty() && !only.contains(shot.name))
            continue;
        QTextStream(stdout) << "== " << shot.name << Qt::endl;
        shot.run(ctx);
    }
    return failed;
}
