#pragma once
// Screenshot registry: each Shots*.cpp file registers functions that open a window
// or dialog and write it to PNG through ShotContext::save.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QWidget;

struct ShotContext {
    QString outDir;    // where the PNG files go
    QString configDir; // folder with OLNK5_MSSQLCon.ini of the demo stand-ins
    QString login;     // WF-MAG operator of the demo
    QString password;
    // Grabs the widget (after letting it lay out and paint) into outDir/name.png.
    bool save(QWidget *widget, const QString &name) const;
};

struct Shot {
    QString name;
    std::function<void(ShotContext &)> run;
};

std::vector<Shot> &shotRegistry();

struct ShotRegistrar {
    ShotRegistrar(const char *name, std::function<void(ShotContext &)> run)
    {
        shotRegistry().push_back({QString::fromLatin1(name), std::move(run)});
    }
};

#define OLNK5_SHOT_CAT2(a, b) a##b
#define OLNK5_SHOT_CAT(a, b) OLNK5_SHOT_CAT2(a, b)
// OLNK5_SHOT("group") { ...ctx.save(&window, "name")... }
#define OLNK5_SHOT(name) \
    static void OLNK5_SHOT_CAT(shotFn_, __LINE__)(ShotContext & ctx); \
    static ShotRegistrar OLNK5_SHOT_CAT(shotReg_, __LINE__)(name, OLNK5_SHOT_CAT(shotFn_, __LINE__)); \
    static void OLNK5_SHOT_CAT(shotFn_, __LINE__)([[maybe_unused]] ShotContext & ctx)
