#pragma once

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

// Answers the program's message boxes in widget tests: records the caption,
// text and style code of every box shown while it lives and presses the
// button named answer ("Return": the Return key, as an operator in a hurry).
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
    QList<int> styles;

private:
    void poll()
    {
        QWidget *box = QApplication::activeModalWidget();
        if (!box || box->objectName() != QLatin1String("MessageForm"))
            return;
        auto *message = box->findChild<QPlainTextEdit *>(QStringLiteral("Message"));
        captions.append(box->windowTitle());
        texts.append(message ? message->toPlainText() : QString());
        styles.append(box->property("styleCode").toInt());
        if (m_answer == QLatin1String("Return"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (auto *b = box->findChild<QPushButton *>(m_answer))
            b->click();
        else
            box->close();
    }

    QString m_answer;
    QTimer m_timer;
};
