// olnk5-config: the administrator's program that sets up one WF-MAG firm and
// one shop. Reads no command-line arguments; OLNK5_CONFIG_DIR (environment)
// may name the folder of the connection and log files instead of the
// program's own.
#include "app/config/TConfigStartup.h"
#include "core/shell/Platform.h"

#ifdef OLNK5_HAVE_LOOK
#include "ui/common/LookAndFeel.h"
#endif
#ifdef OLNK5_HAVE_EMBEDDED_BROWSER
#include "ui/browser/EmbeddedBrowser.h"
#endif

#include <QApplication>

int main(int argc, char *argv[])
{
    Platform::KeepSecretsInProcess(); // passwords are held from here on: no core dumps
#ifdef OLNK5_HAVE_EMBEDDED_BROWSER
    PrepareEmbeddedBrowser(); // before the application object exists
#endif
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnel"));
    QApplication::setApplicationName(QStringLiteral("olnk5-config"));
#ifdef OLNK5_HAVE_LOOK
    ApplyLookAndFeel(app);
#endif
    TConfigStartup::Options options;
    options.programFolder = qEnvironmentVariable("OLNK5_CONFIG_DIR");
    TConfigStartup startup(options);
    return startup.Run();
}
