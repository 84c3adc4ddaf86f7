#pragma once

#include <QString>

namespace stwebapi {
class GetOrderResponse;
}

// The remarks of a WF-MAG order copied from a shop order: the recipient's and
// the payer's data, the delivery cost (when there is one) and the shop's
// order number, every character as WF-MAG's code page holds it.
namespace OrderRemarks {

// WF-MAG's remarks column (ZAMOWIENIE.UWAGI): 1,000 characters.
constexpr int kMaxLength = 1000;

struct Text {
    QString text;
    bool shortened = false; // address values were cut to fit maxLength
    int replaced = 0;       // characters the code page lacks, replaced
    int lineBreaks = 0;     // line breaks in the shop's values, made spaces
};

// A text longer than maxLength keeps its labels, the delivery cost line and
// the order number line whole; the longest address values are cut first
// (each cut value ends with "…") until the whole fits. Every line is the
// program's own: line breaks inside the shop's values become spaces.
Text Build(const stwebapi::GetOrderResponse &order, int maxLength = kMaxLength);

// The operation log's note on what was changed to fit WF-MAG (line breaks
// and characters replaced, addresses shortened) for the order of that
// number; empty when nothing was.
QString LogText(const Text &remarks, const QString &orderNumber);

} // namespace OrderRemarks
