// What the web client needs to know of a reply's header before it takes the
// body: the status, how long the body says it is, and whether the body comes
// in a form this HTTP/1.0 client reads at all. A length that is not a plain
// decimal number, two lengths that disagree, or a transfer coding other than
// "identity" make the reply unreadable: its end could not be told from a cut.
#pragma once
#include <QByteArray>
#include <QString>

struct HttpReplyHead {
  QString StatusLine;
  int StatusCode = 0;
  // -1 when the header names no length.
  qint64 ContentLength = -1;
  // Empty when the body can be read; else why not, for the error entry.
  QString Unreadable;
  // The body's transfer coding when it is not identity: chunked, or one
  // this client cannot take apart at all.
  bool Chunked = false;
  bool OtherCoding = false;

  // The empty line that ends a header.
  static inline const QByteArray End = QByteArrayLiteral("\r\n\r\n");

  bool IsSuccess() const { return StatusCode >= 200 && StatusCode <= 299; }

  // The header up to and including its empty line.
  static HttpReplyHead Read(const QByteArray& header);
  // The data of a chunked body without its framing (the size lines with
  // their extensions, the last chunk and any trailer). A body cut short, or
  // one whose framing goes wrong, gives the data up to that point.
  static QByteArray ChunkedData(const QByteArray& body);
};
