// Routines of the Visual Basic runtime whose exact behaviour the system
// depends on: blank trimming, upper-casing over the ANSI code page, the lenient
// number reader, rounding halves to even, number formatting, the Like
// operator and the clock.
#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

namespace Vb {
// Blanks (the space character) only, never tabs or line ends.
QString Trim(const QString& s);
QString LTrim(const QString& s);
QString RTrim(const QString& s);
// Every letter of Windows-1252 ("é" -> "É", "ÿ" -> "Ÿ"), not only A to Z.
QString UCase(const QString& s);
QString LCase(const QString& s);

// Val: the longest leading part that reads as a number (sign, digits,
// decimal point, exponent E or D; blanks, tabs and line feeds inside are
// skipped; &H and &O prefixes); nothing readable is 0.
double Val(const QString& s);

// A text that is a number as a whole (the conversions CLng/CDbl of a
// String): blanks around it allowed, &H/&O, no trailing garbage.
std::optional<double> ParseNumber(const QString& s);

// Round to a whole number, halves to the even neighbour.
double RoundHalfEven(double v);
// Rounds to a 32-bit integer; none when outside the range.
std::optional<qint32> RoundToLong(double v);

// CStr of a number: the shortest form, up to 15 significant digits for a
// Double and 7 for a Single, "E+nn" / "E-nn" exponents, no trailing zeros.
QString FormatDouble(double v);
QString FormatSingle(float v);
// CStr of a date as the utility writes it for itself, locale-free and read
// back with its time: "yyyy-MM-dd" at midnight, else "yyyy-MM-dd HH:mm:ss".
QString FormatDate(const QDateTime& d);

// The Like operator with binary (case-sensitive) comparison: * ? # [list]
// [!list] [a-z]. A malformed pattern (an unclosed "[") gives no value.
std::optional<bool> Like(const QString& text, const QString& pattern);

// Now and Timer: the local wall-clock time as a naive date (see Variant.h).
QDateTime Now();
QDateTime Today();
}  // namespace Vb
