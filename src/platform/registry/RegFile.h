// The text form of the older registry export files ("REGEDIT4"), in which
// the hives are kept and which the registry tool imports and exports:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Ostrevia]
//   ;Class="0"
//   "Name"="text"                  REG_SZ: the ANSI bytes before the one zero byte
//   "Path"=hex(2):61,62,63,00      REG_EXPAND_SZ: the bytes as stored
//   "Count"=dword:ffffffff         REG_DWORD
//   "Blob"=hex:01,02,\             REG_BINARY; long lines go on after "\"
//     03
//   @="default value"              the key's unnamed value
//   "Other"=hex(7):...             any other type N, N in hexadecimal
//
// Files are Windows-1252 bytes. Lines end in CR LF when written, as the
// Windows tools write them; CR LF and LF are both read. A file whose last
// line lacks its line end is read when that line is whole, but not when it
// is a value whose data stops short (a byte of one hex digit, a list ending
// in a comma, a double word of fewer than eight digits, a text without its
// zero byte): the file was cut off there. The ";Class=" line
// is a comment for other readers and keeps a key's class text. Import files
// may also hold "[-KEY]" (remove the key) and "Name"=- (remove the value).
#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

namespace RegFile {

struct Value {
  QString Name;  // empty for the unnamed value "@"
  quint32 Type = 0;
  QByteArray Data;
  bool Delete = false;
};

struct Section {
  QString KeyPath;  // as written between the brackets, root name first
  bool Delete = false;
  std::optional<QString> ClassName;
  QVector<Value> Values;
};

// The sections in file order; nothing when the text is not such a file, with
// the 1-based number of the first line it could not read in *errorLine.
std::optional<QVector<Section>> Parse(const QByteArray& text, int* errorLine = nullptr);

// The whole file. Names and texts must hold no line break (the writer of a
// REG_SZ that holds one, or lacks its single zero byte, falls back to hex(1)).
QByteArray Write(const QVector<Section>& sections);

}  // namespace RegFile
