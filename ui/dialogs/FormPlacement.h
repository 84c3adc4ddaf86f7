#pragma once

#include <QString>
#include <QVariant>

class QWidget;

// Window placement and small layout values of the shared dialogs in the
// per-user UI settings file, under the form's name. Without the UI data module
// (a program or test that made none) nothing is read or stored.
namespace FormPlacement {

// Restores what the flags of TOBJIni::PlacementFlags ask for, but only when a
// placement was stored before (a first start keeps the dialog where the
// window system puts it), and never off every screen.
void Restore(QWidget *form, const QString &section, int flags);
void Save(QWidget *form, const QString &section);

QVariant Read(const QString &section, const QString &key, int type, const QVariant &defaultValue);
void Write(const QString &section, const QString &key, int type, const QVariant &value);

} // namespace FormPlacement
