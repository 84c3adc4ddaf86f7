#pragma once

// The start-up stages both programs share, with their dialogs: the WF-MAG
// connection with its retry loop, the structure checks with their upgrade
// loops and the firm choice. Each returns false when the start-up stops.

#include <QString>

#include <functional>

class QDialog;
class QWidget;
class TDM;
class TOBJIni;

namespace StartupSteps {

// Opens the data module's WF-MAG connection with the stored data; unless
// quiet, a failure is shown in the connection class's warning box.
bool TestStoredConnection(QWidget *owner, TDM *dm, bool quiet);
// "Ustawienia MSSQL" until a connection that works has been stored (true) or
// the operator cancels (false).
bool AskForConnection(QWidget *owner, TDM *dm);

// One structure check: passes when readVersion() equals required exactly;
// otherwise asks question (caption "Instalacja", No as default) and shows the
// upgrade window made by makeDialog until the version matches, the operator
// answers No, or the window is closed without a successful run.
bool CheckStructures(QWidget *owner, const std::function<double()> &readVersion, double required, const QString &question,
                     const std::function<QDialog *(QWidget *owner)> &makeDialog);

bool CheckWFMagStructures(QWidget *owner, TDM *dm, bool configurator);
bool CheckShopStructures(QWidget *owner, TDM *dm);

// The firm rule for the signed-in operator: one firm is chosen at once,
// several (or a failing count) go through " Wybierz firmę", none ends with
// its message. The chosen firm is set on the data module.
bool ChooseFirm(QWidget *owner, TDM *dm, bool onlyConfigured, TOBJIni *uiSettings);

} // namespace StartupSteps
