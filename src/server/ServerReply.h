// The answer side of a server-script exchange: the payload between the
// wrapper tags is cut into lines at CR LF only; lines that hold nothing but
// blanks are dropped and every other line stays exactly as received.
#pragma once
#include <QString>
#include <QStringList>

namespace ServerReply {

QStringList SplitIntoLines(const QString& Payload);

}  // namespace ServerReply
