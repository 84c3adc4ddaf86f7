#pragma once

#include "ui/dialogs/TStructUpdateForm.h"

#include <QSqlDatabase>

// "WF-Mag: uaktualnienie struktur MS SQL": runs the missing upgrade steps of
// the integrator's objects in the WF-MAG database.
class TfWFMAGSQLStructUpdate : public TStructUpdateForm
{
    Q_OBJECT
public:
    TfWFMAGSQLStructUpdate(QWidget *owner, const QSqlDatabase &connection);
};
