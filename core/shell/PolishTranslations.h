#pragma once

class QCoreApplication;

// Loads Qt's Polish translations into the program (also for programs without
// windows: olnk5-sync's command-line help) and makes Polish the default locale.
// Safe to call more than once.
void InstallPolishTranslations(QCoreApplication &app);
