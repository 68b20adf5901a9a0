// The system's ANSI code page. Registry texts, the ini file, percent-encoded
// query values and received replies are bytes in Windows-1252; Qt has no
// built-in codec for it, so the table lives here.
#pragma once
#include <QByteArray>
#include <QString>

namespace Windows1252 {
// A character the code page cannot hold becomes "?", as the Windows
// conversion does.
QByteArray FromUnicode(const QString& text);
// Every byte maps to one character; the five bytes the code page leaves
// undefined map to the control character of the same number.
QString ToUnicode(const QByteArray& bytes);
// One byte's character, and the byte of one character (-1 when it has none).
QChar ByteToChar(unsigned char byte);
int CharToByte(QChar ch);
}  // namespace Windows1252
