#pragma once

#include <QFrame>

class QLabel;
class QProgressBar;

// The window's wait panel: a picture, a centred word-wrapped text and an
// optional progress bar, shown over the pages while a long command runs.
class TWaitPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TWaitPanel(QWidget *parent);

    // Sets the text, shows the progress bar at 0 (or hides it) and the panel's
    // visibility; the caller centres it.
    void Setup(bool visible, bool progressBar, const QString &text);
    void SetProgressMax(int maximum);
    void SetProgressPosition(int position);

    QString Text() const;
    QProgressBar *ProgressBar() const { return m_bar; }

private:
    QLabel *m_picture;
    QLabel *m_label;
    QProgressBar *m_bar;
};
