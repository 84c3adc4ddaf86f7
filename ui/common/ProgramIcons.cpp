#include "ui/common/ProgramIcons.h"

QIcon ProgramIcon(const QString &name)
{
#ifdef OLNK5_RASTER_ICONS
    QIcon icon;
    for (const int size : {16, 22, 32, 48, 96})
        icon.addFile(QStringLiteral(":/icons/%1/%2.png").arg(size).arg(name), QSize(size, size));
    return icon;
#else
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(name));
#endif
}
