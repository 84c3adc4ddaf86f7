#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

// The window's wait panel: a picture, a centred word-wrapped text and an
// optional progress bar, shown over the pages while a long command runs,
// kept in the middle of its parent, also when the parent is resized.
class TWaitPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TWaitPanel(QWidget *parent);

    // Sets the text, shows the progress bar at 0 (or hides it) and the panel's
    // visibility.
    void Setup(bool visible, bool progressBar, const QString &text);
    // A wait for the shop that lasts: the panel says so, unless a command's
    // own panel already says what is going on; hidden again at the wait's end.
    void ShowLongWait(bool show);
    void SetProgressMax(int maximum);
    void SetProgressPosition(int position);

    QString Text() const;
    QProgressBar *ProgressBar() const { return m_bar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();

    bool m_longWait = false; // the panel stands for a wait for the shop
    QLabel *m_picture;
    QLabel *m_label;
    QProgressBar *m_bar;
};
