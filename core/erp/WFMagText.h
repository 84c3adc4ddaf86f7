#pragma once

#include <QString>

// Texts bound for WF-MAG's character columns (varchar in code page 1250,
// one byte a character).
namespace WFMagText {

// text as a code page 1250 column can hold it. A character the code page
// lacks becomes its plain Latin letter when it is one with a mark the code
// page does not carry ("ñ" -> "n", "ø" -> "o", "ğ" -> "g"), and "?" otherwise
// (Cyrillic, Greek, Chinese, emoji), one "?" for each character, as SQL
// Server's own conversion marks what it cannot store. replaced (optional)
// counts the characters that were changed.
QString ToCodePage1250(const QString &text, int *replaced = nullptr);

// True when every character of text is in code page 1250.
bool FitsCodePage1250(const QString &text);

} // namespace WFMagText
