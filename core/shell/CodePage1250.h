#pragma once

#include <QByteArray>
#include <QString>

// Windows code page 1250 (Central European), the one-byte character set of
// WF-MAG's text columns and of Polish Windows' ANSI files. Converts the same
// way on every system: the five bytes Windows leaves undefined (0x81, 0x83,
// 0x88, 0x90, 0x98) stand for the control characters of the same number, and a
// character the code page lacks is written as one "?" (a pair of UTF-16
// surrogates counts as one character).
namespace CodePage1250 {

QString Decode(const QByteArray &bytes);

// unmappable (optional) counts the characters written as "?" for want of a byte.
QByteArray Encode(const QString &text, int *unmappable = nullptr);

// True when the code page holds the character ucs.
bool CanEncode(char32_t ucs);

} // namespace CodePage1250
