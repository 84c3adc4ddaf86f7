#pragma once

#include "ui/common/TBoundcxLabel.h"
#include "ui/common/TEditLabelBinding.h"

#include <QWidget>

// What every labelled editor adds to the edit it extends: the caption label
// EditLabel ("SubcxLabel"), its LabelPosition and the LabelSpacing in pixels
// between label and edit (0 when created).
template <class Edit>
class TLabelledEdit : public Edit
{
public:
    explicit TLabelledEdit(QWidget *parent = nullptr)
        : Edit(parent)
        , m_binding(this)
    {
    }

    // Null once something else destroyed the label.
    TBoundcxLabel *EditLabel() const { return m_binding.Label(); }
    TLabelPosition LabelPosition() const { return m_binding.Position(); }
    void SetLabelPosition(TLabelPosition position) { m_binding.SetPosition(position); }
    int LabelSpacing() const { return m_binding.Spacing(); }
    void SetLabelSpacing(int spacing) { m_binding.SetSpacing(spacing); }

    // Caption, position and spacing in one call (as a form sets them up).
    void SetLabel(const QString &caption, TLabelPosition position, int spacing)
    {
        if (TBoundcxLabel *label = EditLabel())
            label->SetCaption(caption);
        m_binding.SetSpacing(spacing);
        m_binding.SetPosition(position);
    }

    // The room the label takes beside the edit, for the margins of the layout
    // cell that holds the edit.
    QMargins LabelRoom() const { return m_binding.Room(); }

private:
    TEditLabelBinding m_binding;
};
