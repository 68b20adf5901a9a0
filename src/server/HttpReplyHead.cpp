#include "server/HttpReplyHead.h"

#include <QList>
#include <limits>

namespace {

QByteArray TrimmedValue(const QByteArray& value) {
  qsizetype from = 0, to = value.size();
  while (from < to && (value[from] == ' ' || value[from] == '\t')) ++from;
  while (to > from && (value[to - 1] == ' ' || value[to - 1] == '\t')) --to;
  return value.mid(from, to - from);
}

// Digits only: no sign, no blank inside, no hexadecimal, and within 63 bits.
bool PlainDecimal(const QByteArray& text, qint64& value) {
  if (text.isEmpty()) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

}  // namespace

HttpReplyHead HttpReplyHead::Read(const QByteArray& header) {
  HttpReplyHead head;
  const QList<QByteArray> lines = header.split('\n');
  QByteArray statusLine = lines.value(0);
  if (statusLine.endsWith('\r')) statusLine.chop(1);
  head.StatusLine = QString::fromLatin1(statusLine);
  const QList<QByteArray> parts = statusLine.split(' ');
  qsizetype codeAt = 1;
  while (codeAt < parts.size() && parts[codeAt].isEmpty()) ++codeAt;
  qint64 code = 0;
  if (codeAt < parts.size() && parts[codeAt].size() == 3 && PlainDecimal(parts[codeAt], code))
    head.StatusCode = static_cast<int>(code);

  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = TrimmedValue(line.left(colon)).toLower();
    const QByteArray value = TrimmedValue(line.mid(colon + 1));
    if (name == "content-length") {
      qint64 length = 0;
      if (!PlainDecimal(value, length)) {
        if (head.Unreadable.isEmpty())
          head.Unreadable = QStringLiteral("the reply's Content-Length \"%1\" is not a number of bytes")
                                .arg(QString::fromLatin1(value.left(40)));
      } else if (head.ContentLength >= 0 && head.ContentLength != length) {
        if (head.Unreadable.isEmpty())
          head.Unreadable = QStringLiteral("the reply names two different lengths, %1 and %2 bytes")
                                .arg(head.ContentLength)
                                .arg(length);
      } else {
        head.ContentLength = length;
      }
    } else if (name == "transfer-encoding" && value.toLower() != "identity") {
      if (value.toLower() == "chunked")
        head.Chunked = true;
      else
        head.OtherCoding = true;
      if (head.Unreadable.isEmpty())
        head.Unreadable = QStringLiteral("the reply comes as Transfer-Encoding \"%1\", which this client does not read")
                              .arg(QString::fromLatin1(value.left(40)));
    }
  }
  return head;
}

QByteArray HttpReplyHead::ChunkedData(const QByteArray& body) {
  // Far beyond any reply this client holds, and safe from overflow.
  constexpr qint64 ChunkSizeMaximum = qint64(1) << 48;
  QByteArray data;
  qsizetype at = 0;
  while (at < body.size()) {
    const qsizetype lineEnd = body.indexOf('\n', at);
    if (lineEnd < 0) break;
    QByteArray sizeText = body.mid(at, lineEnd - at);
    if (sizeText.endsWith('\r')) sizeText.chop(1);
    if (const qsizetype extension = sizeText.indexOf(';'); extension >= 0) sizeText.truncate(extension);
    sizeText = TrimmedValue(sizeText);
    if (sizeText.isEmpty()) break;
    qint64 size = 0;
    for (const char c : sizeText) {
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0 || size > ChunkSizeMaximum) return data;
      size = size * 16 + digit;
    }
    if (size == 0) break;
    const qsizetype from = lineEnd + 1;
    data += body.mid(from, size);
    at = from + size;
    if (body.mid(at, 2) == "\r\n")
      at += 2;
    else if (body.mid(at, 1) == "\n")
      at += 1;
    else
      break;
  }
  return data;
}
