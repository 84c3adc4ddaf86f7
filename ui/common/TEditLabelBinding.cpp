#include "ui/common/TEditLabelBinding.h"

#include "ui/common/TBoundcxLabel.h"

#include <QEvent>
#include <QWidget>

TEditLabelBinding::TEditLabelBinding(QWidget *edit)
    : m_edit(edit)
{
    auto *label = new TBoundcxLabel;
    label->setBuddy(edit);
    m_label = label;
    m_label->hide();
    edit->installEventFilter(this);
    m_label->installEventFilter(this);
    adoptParent();
}

TEditLabelBinding::~TEditLabelBinding()
{
    delete m_label.data();
}

TBoundcxLabel *TEditLabelBinding::Label() const
{
    return static_cast<TBoundcxLabel *>(m_label.data());
}

void TEditLabelBinding::SetPosition(TLabelPosition position)
{
    m_position = position;
    Place();
}

void TEditLabelBinding::SetSpacing(int spacing)
{
    m_spacing = spacing;
    Place();
}

QPoint TEditLabelBinding::LabelTopLeft(TLabelPosition position, const QRect &edit, int labelWidth, int labelHeight, int spacing)
{
    // Integer halves round toward zero, as C++ division does.
    switch (position) {
    case lpBelow: return {edit.left(), edit.top() + edit.height() + spacing};
    case lpLeft: return {edit.left() - labelWidth - spacing, edit.top() + (edit.height() - labelHeight) / 2};
    case lpRight: return {edit.left() + edit.width() + spacing, edit.top() + (edit.height() - labelHeight) / 2};
    case lpAbove:
    default: return {edit.left(), edit.top() - labelHeight - spacing};
    }
}

void TEditLabelBinding::Place()
{
    if (!m_label)
        return;
    m_label->move(LabelTopLeft(m_position, m_edit->geometry(), m_label->width(), m_label->height(), m_spacing));
}

QMargins TEditLabelBinding::Room() const
{
    if (!m_label)
        return {};
    switch (m_position) {
    case lpBelow: return {0, 0, 0, m_label->height() + m_spacing};
    case lpLeft: return {m_label->width() + m_spacing, 0, 0, 0};
    case lpRight: return {0, 0, m_label->width() + m_spacing, 0};
    case lpAbove:
    default: return {0, m_label->height() + m_spacing, 0, 0};
    }
}

void TEditLabelBinding::adoptParent()
{
    if (!m_label)
        return;
    QWidget *parent = m_edit->parentWidget();
    if (m_label->parentWidget() != parent)
        m_label->setParent(parent);
    // A label without a parent would be a window of its own: it stays hidden.
    m_label->setVisible(parent && !m_edit->isHidden());
    m_label->setEnabled(m_edit->isEnabled());
    m_label->setLayoutDirection(m_edit->layoutDirection());
    Place();
}

bool TEditLabelBinding::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_label)
        return false;
    if (watched == m_label) {
        if (event->type() == QEvent::Resize)
            Place();
        return false;
    }
    if (watched != m_edit)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize: Place(); break;
    case QEvent::ParentChange: adoptParent(); break;
    case QEvent::ShowToParent:
        if (m_edit->parentWidget())
            m_label->show();
        break;
    case QEvent::HideToParent: m_label->hide(); break;
    case QEvent::EnabledChange: m_label->setEnabled(m_edit->isEnabled()); break;
    case QEvent::LayoutDirectionChange: m_label->setLayoutDirection(m_edit->layoutDirection()); break;
    default: break;
    }
    return false;
}
