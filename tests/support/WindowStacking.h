#pragma once

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QWidget>

// Stacking of the program's windows as the window manager keeps it, read from
// the X server (_NET_CLIENT_LIST_STACKING, bottom to top) with xprop. Only
// under a real window manager (tests/support/run-under-wm.sh).
namespace WindowStacking {

// Whether the test runs on X with a window manager; why not otherwise.
inline bool UnderWindowManager(QString *why)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("OLNK5_TEST_WM")) {
        const QString reason = qEnvironmentVariable("OLNK5_TEST_NO_WM");
        *why = QStringLiteral("needs an X server with a window manager (tests/support/run-under-wm.sh)")
               + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        return false;
    }
    return true;
}

inline QString xprop(const QStringList &arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xprop"), arguments);
    if (!p.waitForFinished(5000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Client windows, bottom to top.
inline QList<quint64> Clients()
{
    const QString out = xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<quint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(out.mid(out.indexOf(QLatin1Char('#')))); it.hasNext();)
        ids << it.next().captured(0).toULongLong(nullptr, 16);
    return ids;
}

// The window's title as the window manager shows it.
inline QString Title(const QWidget *window)
{
    const QString out =
        xprop({QStringLiteral("-id"), QStringLiteral("0x%1").arg(window->winId(), 0, 16), QStringLiteral("_NET_WM_NAME")});
    const qsizetype first = out.indexOf(QLatin1Char('"'));
    const qsizetype last = out.lastIndexOf(QLatin1Char('"'));
    return first >= 0 && last > first ? out.mid(first + 1, last - first - 1) : out.trimmed();
}

// Empty when window is stacked above below within a few seconds (the window
// manager maps and stacks a new window a moment after it is shown); what
// was seen otherwise.
inline QString CheckAbove(const QWidget *window, const QWidget *below)
{
    QList<quint64> ids;
    for (int i = 0; i < 60; ++i) {
        ids = Clients();
        const qsizetype w = ids.indexOf(quint64(window->winId()));
        const qsizetype b = ids.indexOf(quint64(below->winId()));
        if (w >= 0 && b >= 0 && w > b)
            return QString();
        QTest::qWait(50);
    }
    QStringList seen;
    for (quint64 id : ids)
        seen << QStringLiteral("0x%1").arg(id, 0, 16);
    return QStringLiteral("0x%1 not above 0x%2 (bottom to top: %3)")
        .arg(window->winId(), 0, 16)
        .arg(below->winId(), 0, 16)
        .arg(seen.join(QLatin1Char(' ')));
}

// The splash of a running start-up, if it is up.
inline QWidget *Splash()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmSplash") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace WindowStacking
