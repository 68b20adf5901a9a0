// The two sinks of a reply (see ReplySink.h).
#include "server/ReplySink.h"

#include "platform/files/VirtualDrive.h"

QString TextReplySink::Take(const QByteArray& piece, qsizetype) {
  // Counted before keeping, so the piece that crosses the bound is not kept. With bound 100 and
  // cost 10, two 40-byte pieces fit exactly; a third is refused.
  keptCost_ += piece.size() + pieceCost_;
  if (keptCost_ > bound_) return QStringLiteral("the reply is longer than %1 bytes").arg(bound_);
  keep_(piece);
  return QString();
}

bool FileReplySink::Open() {
  file_.emplace(VirtualDrive::ToLinuxPath(target_));
  return file_->Open();
}

QString FileReplySink::Take(const QByteArray& piece, qsizetype bodyFrom) {
  if (++pieces_ == 1) keep_(piece.left(0xFFFF));
  // Zero for a piece that is all header, which then writes nothing.
  const qint64 body = piece.size() - bodyFrom;
  if (body > 0 && !(file_ && file_->Write(piece.constData() + bodyFrom, body)))
    return QStringLiteral("the download could not be written");
  return QString();
}
