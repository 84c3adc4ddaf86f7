#pragma once

#include "core/shell/IOperatorMessages.h"

class TMissingArtsTable;

// What the engine asks of the operator during an interactive command: the
// messages and questions of IOperatorMessages (core/shell) and the engine's
// own dialog. The client window implements it with its message boxes and
// dialogs; background runs pass none and never ask anything.
class IOperatorInteraction : public IOperatorMessages
{
public:
    // The "Nie połączone artykuły" dialog over the order lines that cannot be
    // copied; true when the operator closed it with OK (the order is then
    // examined again), false on Cancel.
    virtual bool ShowMissingArticles(TMissingArtsTable *missing) = 0;
};
