// Small stateless helpers shared by the records, the engine and the windows:
// the display form of a link, a splitter with several one-character
// delimiters, the utility's own date text and the tolerant date reader for
// dates from the server and the registry, the length-prefixed string of the
// patch-sequence file, a character counter and the version normaliser that
// makes version texts comparable.
#pragma once
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QStringList>

namespace GeneralFunctions {

// The link without its query part and "http://" / "HTTP://", cut to 47
// characters and "..." when longer than 50.
QString ShortenUrlForDisplay(const QString& Url);

// 0-based pieces. A text that begins with a delimiter is not split at all
// (slot 0 holds it, the others stay empty); pieces dropped by DropEmpty
// leave empty slots at the end. Positions are 16-bit: a delimiter beyond
// position 32,767 gives the single slot holding the whole text.
QStringList SplitByDelimiters(const QString& Text, bool DropEmpty, bool KeepDelimiter, const QStringList& Delimiters);

// The utility's own date text, locale-free: "yyyy-MM-dd" at midnight, else
// "yyyy-MM-dd HH:mm:ss". ParseDateString reads it back with its time.
QString DateToString(const QDateTime& Date);

// Reads the form DateToString writes, and otherwise day/month/year with
// slashes, year-month-day, and month (name), day, comma, year. Throws
// NumberedError 13 (source "ParseDateString") when the text makes no date.
QDateTime ParseDateString(const QString& Text);

// A 4-byte little-endian signed length, then the text in the ANSI code page,
// at the device's current position.
void WriteLengthPrefixedString(QIODevice& File, const QString& Text);
// Reads what WriteLengthPrefixedString wrote. A damaged file (the length
// cut short, negative, or longer than the bytes left) throws NumberedError
// 62 (source "ReadLengthPrefixedString") and reads nothing more.
QString ReadLengthPrefixedString(QIODevice& File);

// Case-sensitive; a Char that is not exactly one character counts 0.
int CountCharOccurrences(const QString& Text, const QString& Char);

// "v8.00.05" -> "8.0.5.0.0" with Fill "0": every v/V removed, each part read
// as a number and rounded, padded to five parts; longer versions keep theirs.
QString NormalizeVersionString(const QString& VersionText, const QString& Fill);

}  // namespace GeneralFunctions
