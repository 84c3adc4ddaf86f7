#pragma once

#include <QIcon>
#include <QString>

// The program's pictures (ui/common/icons), by name without extension
// ("ostrolink", "folder-sync"). Built in as SVG where Qt's SVG plugins exist;
// a build without them carries the same pictures drawn at build time as PNG in
// several sizes.
QIcon ProgramIcon(const QString &name);
