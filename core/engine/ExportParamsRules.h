#pragma once

#include "core/engine/TSyncSwitches.h"

// Which boxes of the update-parameters dialog ("Ustaw parametry uaktualnienia")
// are enabled for the eight switch states. A disabled box keeps its check mark;
// the update pass ignores the sub-switches of an unchecked parent.
struct TExportParamsEnabled {
    bool setAvailability = false;  // "Ustaw nazwę dostępności": while stock is checked
    bool productDataBoxes = false; // name, code, description, producer: while product data is checked
    bool start = false;            // "Start"
};

inline TExportParamsEnabled ExportParamsRules(const TSyncSwitches &s)
{
    TExportParamsEnabled e;
    e.setAvailability = s.stock;
    e.productDataBoxes = s.productData;
    e.start = s.prices || s.stock || (s.productData && (s.name || s.code || s.description || s.producer));
    return e;
}
