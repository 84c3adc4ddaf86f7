#pragma once

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the modal windows of a start-up in the order a test expects them.
// Each step names the window (its object name; "MessageForm" for a message
// box) and what to do with it; actions are queued, so a window they open is
// answered by the next step. A window no step expects is recorded and closed.
class DialogDriver : public QObject
{
public:
    struct Step {
        QString window;
        std::function<void(QWidget *)> act;
    };

    DialogDriver()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }

    // A message box: its caption and text are recorded, button pressed ("Yes", "No", "OK").
    void box(const QString &button = QStringLiteral("OK"))
    {
        m_steps.append(
            {QStringLiteral("MessageForm"), [button](QWidget *w) { clickLater(w->findChild<QPushButton *>(button)); }});
    }
    void window(const QString &name, std::function<void(QWidget *)> act) { m_steps.append({name, std::move(act)}); }

    static void clickLater(QPushButton *button)
    {
        if (button)
            QTimer::singleShot(0, button, [button] { button->click(); });
    }

    // Every window seen, in order: object name, or "caption|text" of a box.
    QStringList seen;
    QStringList captions, texts; // message boxes only
    QStringList unexpected;
    int pending() const { return int(m_steps.size()); }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w == m_lastActed)
            return;
        m_lastActed = w;
        const bool isBox = w->objectName() == QLatin1String("MessageForm");
        if (isBox) {
            auto *message = w->findChild<QPlainTextEdit *>(QStringLiteral("Message"));
            captions.append(w->windowTitle());
            texts.append(message ? message->toPlainText() : QString());
            seen.append(w->windowTitle() + QLatin1Char('|') + texts.last());
        } else {
            seen.append(w->objectName());
        }
        if (m_steps.isEmpty() || m_steps.first().window != w->objectName()) {
            unexpected.append(seen.last());
            QTimer::singleShot(0, w, [w] { w->close(); });
            return;
        }
        const Step step = m_steps.takeFirst();
        step.act(w);
    }

    QList<Step> m_steps;
    QPointer<QWidget> m_lastActed;
    QTimer m_timer;
};
