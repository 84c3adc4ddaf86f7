// The program's pictures reach every build: SVG where Qt's SVG plugins exist,
// PNG drawn at build time where they do not (the Windows build).
#include "ui/common/ProgramIcons.h"

#include <QDir>
#include <QTest>

class TestProgramIcons : public QObject
{
    Q_OBJECT

private slots:
    void everyPictureDraws()
    {
        // Every picture of the source folder, by name.
        const QDir sources(qEnvironmentVariable("OLNK5_SOURCE_DIR") + QStringLiteral("/ui/common/icons"));
        QStringList names;
        for (const QString &file : sources.entryList({QStringLiteral("*.svg")}, QDir::Files))
            names << QFileInfo(file).completeBaseName();
        QVERIFY2(names.contains(QStringLiteral("ostrolink")), qPrintable(sources.path()));
        for (const QString &name : names) {
            const QIcon icon = ProgramIcon(name);
            for (const int size : {16, 24, 40, 96}) {
                const QPixmap p = icon.pixmap(size, size);
                QVERIFY2(!p.isNull(), qPrintable(QStringLiteral("%1 at %2 px").arg(name).arg(size)));
                QVERIFY2(p.width() <= size && p.width() >= size / 2, qPrintable(name));
                // Something is drawn: not every pixel transparent.
                const QImage image = p.toImage();
                bool drawn = false;
                for (int y = 0; y < image.height() && !drawn; ++y)
                    for (int x = 0; x < image.width() && !drawn; ++x)
                        drawn = qAlpha(image.pixel(x, y)) > 0;
                QVERIFY2(drawn, qPrintable(QStringLiteral("%1 at %2 px is empty").arg(name).arg(size)));
            }
        }
    }

    void unknownPictureIsEmpty() { QVERIFY(ProgramIcon(QStringLiteral("no-such-picture")).pixmap(16, 16).isNull()); }
};

QTEST_MAIN(TestProgramIcons)
#include "tst_programicons.moc"
