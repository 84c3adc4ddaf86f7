#pragma once

#include <QLabel>

// The caption label of a labelled editor. Its edit places it (above, below,
// left or right of itself) and keeps it shown, enabled and mirrored as the
// edit is; its accelerator key moves the focus into the edit.
//
// Left, top, width and height are read from the label's own bounds and set
// through them: setting one keeps the other three.
class TBoundcxLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TBoundcxLabel(QWidget *parent = nullptr);

    // Sets the text and makes the label exactly as large as the text needs.
    void SetCaption(const QString &caption);
    QString Caption() const { return text(); }

    int Left() const { return geometry().left(); }
    int Top() const { return geometry().top(); }
    int Width() const { return geometry().width(); }
    int Height() const { return geometry().height(); }
    void SetLeft(int left) { setGeometry(left, Top(), Width(), Height()); }
    void SetTop(int top) { setGeometry(Left(), top, Width(), Height()); }
    void SetWidth(int width) { setGeometry(Left(), Top(), width, Height()); }
    void SetHeight(int height) { setGeometry(Left(), Top(), Width(), height); }
};
