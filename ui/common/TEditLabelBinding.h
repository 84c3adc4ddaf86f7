#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>

class QWidget;
class TBoundcxLabel;

// Where a labelled editor keeps its caption (stored in this order).
enum TLabelPosition { lpAbove, lpBelow, lpLeft, lpRight };

// The caption label of one labelled editor and what keeps it with its edit:
// whenever the edit's bounds, the position, the spacing or the label's size
// change, the label is placed again; the edit's parent, visibility, enabled
// state and layout direction are copied to the label. The label lives as long
// as its edit; when something else destroys it first, the edit forgets it.
class TEditLabelBinding : public QObject
{
    Q_OBJECT
public:
    explicit TEditLabelBinding(QWidget *edit);
    ~TEditLabelBinding() override;

    TBoundcxLabel *Label() const;
    TLabelPosition Position() const { return m_position; }
    void SetPosition(TLabelPosition position);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing);

    // Places the label by the edit's bounds (nothing when the label is gone).
    void Place();

    // Label geometry for an edit rectangle (label width and height as given).
    static QPoint LabelTopLeft(TLabelPosition position, const QRect &edit, int labelWidth, int labelHeight, int spacing);

    // The room the label takes beside the edit (for the margins of a layout
    // that holds the edit).
    QMargins Room() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void adoptParent();

    QWidget *m_edit;
    // Held as a plain widget: while the label is being destroyed it is no
    // longer a TBoundcxLabel, and its last events still pass through here.
    QPointer<QWidget> m_label;
    TLabelPosition m_position = lpAbove;
    int m_spacing = 0;
};
