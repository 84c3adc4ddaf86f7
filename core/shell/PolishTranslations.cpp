#include "core/shell/PolishTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// Makes Polish the default locale, then installs a translator for each catalog it finds, trying
// the program's resources before Qt's installed translations.
void InstallPolishTranslations(QCoreApplication &app)
{
    // An application property marks the first call, so later calls return at once and never
    // install translators twice.
    if (app.property("olnk5.translations").toBool())
        return;
    app.setProperty("olnk5.translations", true);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // Built into the program; the system's copies are a fallback.
    for (const char *name : {"qtbase_pl", "qtwebengine_pl"}) {
        auto *t = new QTranslator(&app);
        const QString file = QString::fromLatin1(name);
        // A translator found in neither place is deleted; one that loads stays owned by app.
        if (t->load(file, QStringLiteral(":/translations")) || t->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            app.installTranslator(t);
        else
            delete t;
    }
}
