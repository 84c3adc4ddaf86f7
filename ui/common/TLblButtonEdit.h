#pragma once

#include "ui/common/TLabelledEdit.h"

#include <QLineEdit>
#include <QList>

class QToolButton;

// A text edit with buttons inside its right end (one ellipsis button when
// created) and its caption label.
class TLblButtonEdit : public TLabelledEdit<QLineEdit>
{
    Q_OBJECT
public:
    explicit TLblButtonEdit(QWidget *parent = nullptr);

    // Adds a button after the others; returns its index.
    int AddButton(const QString &caption, const QString &toolTip = QString());
    QToolButton *Button(int index) const { return m_buttons.value(index); }
    int ButtonCount() const { return int(m_buttons.size()); }

signals:
    void ButtonClick(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();

    QList<QToolButton *> m_buttons;
};
