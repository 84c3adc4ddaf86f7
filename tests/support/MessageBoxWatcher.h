#pragma once

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// Answers the program's message boxes in widget tests: records the caption and
// text of every box shown while it lives and presses the button named answer.
class MessageBoxWatcher : public QObject
{
public:
    explicit MessageBoxWatcher(const QString &answer = QStringLiteral("OK"))
        : m_answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }

    QStringList captions;
    QStringList texts;

private:
    void poll()
    {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box->objectName() != QLatin1String("MessageForm"))
            return;
        auto *message = box->findChild<QPlainTextEdit *>(QStringLiteral("Message"));
        captions.append(box->windowTitle());
        texts.append(message ? message->toPlainText() : QString());
        if (auto *b = box->findChild<QPushButton *>(m_answer))
            b->click();
        else
            box->close();
    }

    QString m_answer;
    QTimer m_timer;
};
