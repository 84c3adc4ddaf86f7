#pragma once

#include "ui/dialogs/TStructUpdateForm.h"

#include <QSqlDatabase>

// "SOTE: uaktualnienie struktur mySQL": runs the missing upgrade steps of the
// integrator's tables in the shop database.
class TfSOTESQLStructUpdate : public TStructUpdateForm
{
    Q_OBJECT
public:
    TfSOTESQLStructUpdate(QWidget *owner, const QSqlDatabase &connection);
};
