#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The splash of both programs' start-up: a borderless window centred on the
// screen with the program's picture, the stage text and a progress bar. Every
// change lets pending events run, so the window repaints between stages.
class TfrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);

    void SetMaximum(int maximum);
    void SetMessage(const QString &text);
    void SetPosition(int position);

    QString Message() const;
    int Position() const;
    int Maximum() const;

    QProgressBar *cxPrgrsBar() const { return m_progress; }
    QLabel *cxLblMsg() const { return m_message; }

    // The picture: the program's name over a calm gradient with two linked rings.
    static QPixmap Picture(const QSize &size);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void pump();
    void centre();

    QLabel *m_picture = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_message = nullptr;
};
