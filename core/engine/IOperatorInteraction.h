#pragma once

#include <QString>

class TMissingArtsTable;

// What the engine asks of the operator during an interactive command. The
// client window implements it with its dialogs; background runs pass none and
// never ask anything.
class IOperatorInteraction
{
public:
    virtual ~IOperatorInteraction() = default;

    // A message box: Windows style code in, button code out (6 = Yes).
    virtual int ShowMessage(const QString &text, int style, const QString &caption) = 0;

    // The "Nie połączone artykuły" dialog over the order lines that cannot be
    // copied; true when the operator closed it with OK (the order is then
    // examined again), false on Cancel.
    virtual bool ShowMissingArticles(TMissingArtsTable *missing) = 0;
};
