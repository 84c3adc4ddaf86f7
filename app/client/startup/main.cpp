// olnk5-client: the shop operator's program. Reads no command-line arguments;
// OLNK5_CONFIG_DIR (environment) may name the folder of the connection and
// log files instead of the program's own.
#include "TClientStartup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnel"));
    QApplication::setApplicationName(QStringLiteral("olnk5-client"));
    // TODO(look): the common style, palette, icons and Polish Qt texts of ui/common go here.
    TClientStartup::Options options;
    options.programFolder = qEnvironmentVariable("OLNK5_CONFIG_DIR");
    TClientStartup startup(options);
    return startup.Run();
}
