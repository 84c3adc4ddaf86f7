#pragma once

#include "ui/dialogs/TfrmSplash.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStringList>

// Records what the splash of a start-up shows, in order: "label|position" at
// every move of the progress bar (which starts at 0), after "max N" when its
// maximum changed.
class SplashRecorder : public QObject
{
public:
    SplashRecorder() { qApp->installEventFilter(this); }
    ~SplashRecorder() override { qApp->removeEventFilter(this); }

    QStringList shown;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *splash = e->type() == QEvent::Show ? qobject_cast<TfrmSplash *>(o) : nullptr;
        if (splash && !m_watched.contains(splash)) {
            m_watched.append(splash);
            QProgressBar *bar = splash->cxPrgrsBar();
            connect(bar, &QProgressBar::valueChanged, this, [this, splash, bar](int value) {
                if (bar->maximum() != m_maximum)
                    shown.append(QStringLiteral("max %1").arg(m_maximum = bar->maximum()));
                shown.append(splash->cxLblMsg()->text() + QLatin1Char('|') + QString::number(value));
            });
        }
        return false;
    }

private:
    QList<QPointer<TfrmSplash>> m_watched;
    int m_maximum = -1;
};
