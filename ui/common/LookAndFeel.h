#pragma once

#include "core/shell/PolishTranslations.h"

class QApplication;

// The look both desktop programs share: Fusion with a calm light palette,
// the program's icon, Polish number and date formats; and Qt's own texts in
// Polish (standard buttons, edit menus, command-line help).
void ApplyLookAndFeel(QApplication &app);
