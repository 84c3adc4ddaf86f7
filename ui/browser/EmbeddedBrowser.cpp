/*
 * Adjusts the process before the application object exists. It sets the shared OpenGL context
 * attribute, then adds "--no-sandbox" when running as root on Unix and "--disable-gpu" on the
 * offscreen platform to the Chromium flags variable, leaving out any flag already listed.
 */
#include "ui/browser/EmbeddedBrowser.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void PrepareEmbeddedBrowser()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    const QString given = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
    QStringList flags = given.split(QLatin1Char(' '), Qt::SkipEmptyParts);
#ifdef Q_OS_UNIX
    if (geteuid() == 0 && !flags.contains(QLatin1String("--no-sandbox")))
        flags << QStringLiteral("--no-sandbox");
#endif
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") && !flags.contains(QLatin1String("--disable-gpu")))
        flags << QStringLiteral("--disable-gpu");
    const QString wanted = flags.join(QLatin1Char(' '));
    // The variable is rewritten only when the rejoined list differs from the given text, for
    // example after a flag was added.
    if (wanted != given)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", wanted.toLocal8Bit());
}
