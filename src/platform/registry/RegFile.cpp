// Reader and writer of the REGEDIT4 text form (see RegFile.h). The reader
// is strict about structure, because a hive it misreads would be written
// back without what it failed to understand.
#include "platform/registry/RegFile.h"

#include "platform/registry/Windows1252.h"

namespace {

constexpr quint32 kRegSz = 1;
constexpr quint32 kRegExpandSz = 2;
constexpr quint32 kRegBinary = 3;
constexpr quint32 kRegDword = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray Trimmed(QByteArray line) {
  while (!line.isEmpty() && (IsBlank(line.back()) || line.back() == '\r')) line.chop(1);
  int i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return line.mid(i);
}

// A quoted text starting at line[pos] == '"'; only \\ and \" are escapes,
// any other backslash stands for itself. pos ends after the closing quote.
std::optional<QByteArray> ReadQuoted(const QByteArray& line, int& pos) {
  QByteArray out;
  int i = pos + 1;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
      out += line[i + 1];
      i += 2;
    } else if (c == '"') {
      pos = i + 1;
      return out;
    } else {
      out += c;
      ++i;
    }
  }
  return std::nullopt;
}

QByteArray Quoted(const QByteArray& bytes) {
  QByteArray out = "\"";
  for (char c : bytes) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

std::optional<QByteArray> ReadHexList(const QByteArray& text) {
  QByteArray out;
  for (const QByteArray& raw : text.split(',')) {
    const QByteArray token = Trimmed(raw);
    if (token.isEmpty()) continue;
    if (token.size() > 2) return std::nullopt;
    bool ok = false;
    const uint b = token.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    out += static_cast<char>(b);
  }
  return out;
}

bool StartsWithNoCase(const QByteArray& text, const char* prefix) {
  return text.left(static_cast<int>(qstrlen(prefix))).compare(prefix, Qt::CaseInsensitive) == 0;
}

// The part after "=" of a value line.
bool ReadData(const QByteArray& data, RegFile::Value& value) {
  if (data == "-") {
    value.Delete = true;
    return true;
  }
  if (data.startsWith('"')) {
    int pos = 0;
    const auto text = ReadQuoted(data, pos);
    if (!text || !Trimmed(data.mid(pos)).isEmpty()) return false;
    value.Type = kRegSz;
    value.Data = *text + '\0';
    return true;
  }
  if (StartsWithNoCase(data, "dword:")) {
    const QByteArray digits = Trimmed(data.mid(6));
    bool ok = false;
    const uint n = digits.toUInt(&ok, 16);
    if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith('+') || digits.startsWith('-')) return false;
    value.Type = kRegDword;
    value.Data = QByteArray(4, '\0');
    for (int i = 0; i < 4; ++i) value.Data[i] = static_cast<char>((n >> (8 * i)) & 0xff);
    return true;
  }
  if (StartsWithNoCase(data, "hex:")) {
    value.Type = kRegBinary;
  } else if (StartsWithNoCase(data, "hex(")) {
    const int close = data.indexOf(')');
    if (close < 5 || close + 1 >= data.size() || data[close + 1] != ':') return false;
    bool ok = false;
    value.Type = data.mid(4, close - 4).toUInt(&ok, 16);
    if (!ok || close - 4 > 8) return false;
  } else {
    return false;
  }
  const auto bytes = ReadHexList(data.mid(data.indexOf(':') + 1));
  if (!bytes) return false;
  value.Data = *bytes;
  return true;
}

// Whether the data of a value line that the file ends in, without its line
// end, stops short of what every writer writes: a byte of one hex digit, a
// list that ends in a comma, a double word of fewer than eight digits, a
// text without its zero byte. The file was cut there (a full disk, a copy
// stopped half way); read as far as it goes, the value would be another one.
// A quoted text that reached its closing quote is whole.
bool StopsShort(const QByteArray& data, const RegFile::Value& value) {
  if (value.Delete || data.startsWith('"')) return false;
  if (StartsWithNoCase(data, "dword:")) return Trimmed(data.mid(6)).size() < 8;
  const QByteArray list = Trimmed(data.mid(data.indexOf(':') + 1));
  if (list.endsWith(',')) return true;
  if (Trimmed(list.mid(list.lastIndexOf(',') + 1)).size() == 1) return true;
  return (value.Type == kRegSz || value.Type == kRegExpandSz) && !value.Data.endsWith('\0');
}

void AppendHex(QByteArray& out, int lineLength, const QByteArray& data) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < data.size(); ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    QByteArray token;
    token += kDigits[b >> 4];
    token += kDigits[b & 15];
    if (i + 1 < data.size()) token += ',';
    // Lines stay within 80 columns, as the Windows tools wrap them.
    if (i > 0 && lineLength + token.size() > 78) {
      out += "\\\r\n  ";
      lineLength = 2;
    }
    out += token;
    lineLength += token.size();
  }
}

QByteArray ValueLine(const RegFile::Value& v) {
  QByteArray line = v.Name.isEmpty() ? QByteArray("@") : Quoted(Windows1252::FromUnicode(v.Name));
  line += '=';
  if (v.Delete) return line + '-';
  const QByteArray& d = v.Data;
  if (v.Type == kRegSz && d.endsWith('\0') && d.count('\0') == 1 && !d.contains('\r') && !d.contains('\n'))
    return line + Quoted(d.chopped(1));
  if (v.Type == kRegDword && d.size() == 4) {
    quint32 n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(d[i]);
    return line + "dword:" + QByteArray::number(n, 16).rightJustified(8, '0');
  }
  line += v.Type == kRegBinary ? QByteArray("hex:") : "hex(" + QByteArray::number(v.Type, 16) + "):";
  AppendHex(line, static_cast<int>(line.size()), d);
  return line;
}

}  // namespace

namespace RegFile {

std::optional<QVector<Section>> Parse(const QByteArray& text, int* errorLine) {
  const QList<QByteArray> lines = text.split('\n');
  QVector<Section> sections;
  bool sawHeader = false;
  auto fail = [&](int index) -> std::optional<QVector<Section>> {
    if (errorLine) *errorLine = index + 1;
    return std::nullopt;
  };
  for (int i = 0; i < lines.size(); ++i) {
    QByteArray line = Trimmed(lines[i]);
    if (line.isEmpty()) continue;
    if (!sawHeader) {
      if (line != "REGEDIT4") return fail(i);
      sawHeader = true;
      continue;
    }
    if (line.startsWith('[')) {
      if (!line.endsWith(']') || line.size() < 3) return fail(i);
      Section s;
      QByteArray path = line.mid(1, line.size() - 2);
      if (path.startsWith('-')) {
        s.Delete = true;
        path = path.mid(1);
      }
      if (path.isEmpty()) return fail(i);
      s.KeyPath = Windows1252::ToUnicode(path);
      sections.push_back(s);
      continue;
    }
    if (line.startsWith(';')) {
      if (line.startsWith(";Class=\"") && !sections.isEmpty()) {
        int pos = 7;
        if (const auto cls = ReadQuoted(line, pos); cls && Trimmed(line.mid(pos)).isEmpty())
          sections.back().ClassName = Windows1252::ToUnicode(*cls);
      }
      continue;
    }
    if (sections.isEmpty()) return fail(i);
    Value v;
    int pos = 0;
    if (line.startsWith('@')) {
      pos = 1;
    } else if (line.startsWith('"')) {
      const auto name = ReadQuoted(line, pos);
      if (!name) return fail(i);
      v.Name = Windows1252::ToUnicode(*name);
    } else {
      return fail(i);
    }
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '=') return fail(i);
    QByteArray data = Trimmed(line.mid(pos + 1));
    const int first = i;
    if (StartsWithNoCase(data, "hex")) {
      while (data.endsWith('\\') && i + 1 < lines.size()) {
        data.chop(1);
        data += Trimmed(lines[++i]);
      }
    }
    if (!ReadData(data, v)) return fail(first);
    if (i == lines.size() - 1 && !text.endsWith('\n') && StopsShort(data, v)) return fail(first);
    sections.back().Values.push_back(v);
  }
  return sections;
}

QByteArray Write(const QVector<Section>& sections) {
  QByteArray out = "REGEDIT4\r\n\r\n";
  for (const Section& s : sections) {
    out += '[';
    if (s.Delete) out += '-';
    out += Windows1252::FromUnicode(s.KeyPath) + "]\r\n";
    if (s.ClassName) out += ";Class=" + Quoted(Windows1252::FromUnicode(*s.ClassName)) + "\r\n";
    for (const Value& v : s.Values) out += ValueLine(v) + "\r\n";
    out += "\r\n";
  }
  return out;
}

}  // namespace RegFile
