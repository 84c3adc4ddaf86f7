/*
 * Gives dialogs access to the current TUI's per-user settings. Every call looks TUI up afresh and,
 * when none exists, does nothing or returns the default. Restore trims the requested flags to what
 * was stored, then re-centres a form whose top strip lands on no screen.
 */
#include "ui/dialogs/FormPlacement.h"

#include "ui/common/TOBJIni.h"
#include "ui/common/TUI.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <climits>

namespace FormPlacement {

namespace {

TOBJIni *ini()
{
    return TUI::Instance() ? TUI::Instance()->Ini() : nullptr;
}

} // namespace

QVariant Read(const QString &section, const QString &key, int type, const QVariant &defaultValue)
{
    QVariant value = defaultValue;
    if (TOBJIni *i = ini()) {
        if (!i->ReadValue(section, key, value, type, defaultValue))
            value = defaultValue; // a value that is not of its type counts as absent
    }
    return value;
}

void Write(const QString &section, const QString &key, int type, const QVariant &value)
{
    if (TOBJIni *i = ini())
        i->WriteValue(section, key, type, value);
}

void Restore(QWidget *form, const QString &section, int flags)
{
    TOBJIni *i = ini();
    if (!i || !form)
        return;
    // INT_MIN stands for "never stored": a missing FLeft drops both position and size, a missing
    // FWindowState drops the state, so a first start changes nothing.
    if (Read(section, QStringLiteral("FLeft"), TOBJIni::vtInteger, INT_MIN).toInt() == INT_MIN)
        flags &= ~(TOBJIni::pfPosition | TOBJIni::pfSize);
    if (Read(section, QStringLiteral("FWindowState"), TOBJIni::vtInteger, INT_MIN).toInt() == INT_MIN)
        flags &= ~TOBJIni::pfState;
    if (!flags)
        return;
    i->RestoreFormPlacement(form, section, flags);
    if (flags & TOBJIni::pfPosition) {
        // A screen that is gone (a second monitor unplugged) would hide the dialog.
        const QRect frame(form->pos(), form->size());
        bool seen = false;
        for (const QScreen *s : QGuiApplication::screens())
            seen = seen || s->availableGeometry().intersects(frame.adjusted(0, 0, 0, -frame.height() + 30));
        if (!seen && QGuiApplication::primaryScreen()) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            form->move(screen.center() - QPoint(form->width() / 2, form->height() / 2));
        }
    }
}

void Save(QWidget *form, const QString &section)
{
    if (TOBJIni *i = ini())
        i->SaveFormPlacement(form, section);
}

} // namespace FormPlacement
