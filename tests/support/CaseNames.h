// Names of the cases of a parameterised test table, as gtest and ctest list
// them: made from the case's own text, so `ctest -R` and `--rerun-failed`
// find the same case in every run.
#pragma once
#include <QByteArray>
#include <string>

// The text's ASCII letters and digits; every other run of bytes becomes one
// "_", none at either end. An empty result becomes `ifEmpty`.
inline std::string CaseName(const QByteArray& text, const char* ifEmpty = "empty") {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) {
      gap = !name.empty();
      continue;
    }
    if (gap) name += '_';
    gap = false;
    name += c;
  }
  return name.empty() ? std::string(ifEmpty) : name;
}

// Bytes a case writes into a file: their letters and digits when they are
// printable text, else the first bytes in hex.
inline std::string ContentName(const QByteArray& bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) < 0x20 ? c != '\n' : static_cast<unsigned char>(c) > 0x7e)
      return bytes.left(6).toHex().toUpper().toStdString();
  return CaseName(bytes);
}
