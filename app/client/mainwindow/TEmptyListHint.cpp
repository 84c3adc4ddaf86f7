/*
 * A label on a view's viewport that shows its text only while the view's model has no rows. It
 * re-checks on the model's reset, layout and row signals. It resizes itself to the whole viewport
 * on each viewport resize.
 */
#include "app/client/mainwindow/TEmptyListHint.h"

#include <QAbstractItemView>
#include <QEvent>

TEmptyListHint::TEmptyListHint(QAbstractItemView *view)
    : QLabel(view->viewport())
    , m_view(view)
{
    setObjectName(QStringLiteral("lblEmptyListHint"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    // Clicks pass through to the view underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(QStringLiteral("QLabel { color: #5f6368; padding: 24px; }"));
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.1);
    setFont(f);
    hide();
    // The viewport's Resize events keep the label covering it.
    view->viewport()->installEventFilter(this);
    // The view's model is set before the hint is made.
    if (QAbstractItemModel *model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, &TEmptyListHint::refresh);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TEmptyListHint::refresh);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TEmptyListHint::refresh);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TEmptyListHint::refresh);
    }
}

void TEmptyListHint::SetHint(const QString &text)
{
    m_hint = text;
    setText(text);
    refresh();
}

bool TEmptyListHint::Showing() const
{
    // The QPointer turns null if the view is destroyed, and then nothing is shown.
    return !m_hint.isEmpty() && m_view && m_view->model() && m_view->model()->rowCount() == 0;
}

void TEmptyListHint::refresh()
{
    const bool show = Showing();
    // The label is sized before it is made visible, so it never appears at a stale size.
    if (show)
        place();
    setVisible(show);
}

void TEmptyListHint::place()
{
    if (QWidget *port = parentWidget())
        setGeometry(port->rect());
}

bool TEmptyListHint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}
