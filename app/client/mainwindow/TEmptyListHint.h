#pragma once

#include <QLabel>
#include <QPointer>

class QAbstractItemView;

// A short text in the middle of an empty list (what its filters hide, for
// instance). It only paints over the view's viewport: the view stays a view
// over its model, and the hint goes as soon as the model has rows.
class TEmptyListHint : public QLabel
{
    Q_OBJECT
public:
    explicit TEmptyListHint(QAbstractItemView *view);

    // The text shown while the list is empty; empty: nothing shown.
    void SetHint(const QString &text);
    QString Hint() const { return m_hint; }
    // True when the hint is up (the list empty and a hint set).
    bool Showing() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void place();

    QPointer<QAbstractItemView> m_view;
    QString m_hint;
};
