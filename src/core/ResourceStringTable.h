// The program's built-in texts by number (101 to 199, with gaps; StringIds.h
// names them), before any override is applied.
#pragma once
#include <QString>
#include <QVector>
#include <optional>

namespace ResourceStringTable {
// The built-in text of a number; none when the program carries no such text.
std::optional<QString> Lookup(int Number);
// Every number that has a text, in ascending order.
QVector<int> Numbers();
}  // namespace ResourceStringTable
