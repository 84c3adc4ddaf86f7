#pragma once

class QApplication;
class QCoreApplication;

// The look both desktop programs share: Fusion with a calm light palette,
// the program's icon, Polish number and date formats; and Qt's own texts in
// Polish (standard buttons, edit menus, command-line help).
void ApplyLookAndFeel(QApplication &app);

// Loads Qt's Polish translations into the program (also for programs without
// windows). Safe to call more than once.
void InstallPolishTranslations(QCoreApplication &app);
