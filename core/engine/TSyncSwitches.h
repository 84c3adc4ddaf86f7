#pragma once

// What one update pass brings over from WF-MAG, in the order every caller
// builds them.
struct TSyncSwitches {
    bool prices = false;          // wholesale rows written; retail net price and VAT compared
    bool stock = false;           // stock compared and written
    bool setAvailability = false; // with stock: the availability band written too
    bool productData = false;     // enables the four below
    bool name = false;
    bool code = false;
    bool description = false;
    bool producer = false;
};
