// The framing and transfer of one reply (see ReplyTransfer.h).
#include "server/ReplyTransfer.h"

#include "core/CauseLog.h"

ReplyTransfer::ReplyTransfer(Owner& owner, const Bounds& bounds) : owner_(owner), bounds_(bounds), sink_(NewSink()) {}

QString ReplyTransfer::FetchName() const {
  return toFile_ ? QStringLiteral("FetchFromURLtoFile: ") : QStringLiteral("FetchFromURLtoString: ");
}

std::unique_ptr<ReplySink> ReplyTransfer::NewSink() const {
  ReplySink::Keep keep = [this](const QByteArray& piece) { owner_.AddDataRecieved(piece); };
  if (toFile_) return std::make_unique<FileReplySink>(std::move(keep), fileTarget_);
  return std::make_unique<TextReplySink>(std::move(keep), bounds_.TextBytes, bounds_.PieceCostBytes);
}

void ReplyTransfer::Begin(bool toFile, const QString& fileTarget, qint64 fileLimit) {
  sink_->Discard();
  toFile_ = toFile;
  fileTarget_ = fileTarget;
  fileLimit_ = fileLimit;
  sink_ = NewSink();
  head_.clear();
  headDone_ = false;
  headFound_ = false;
  replyHead_ = HttpReplyHead();
  bodyBytes_ = 0;
  transferBytes_ = 0;
  failed_ = false;
  framingRefused_ = false;
  deferredErrors_.clear();
  clock_.start();
  windowStartMs_ = 0;
  windowStartBytes_ = 0;
}

void ReplyTransfer::Fail(const QString& text) {
  // A refused file shows when its transfer is over, as every file's
  // verdict does; a text's at once.
  if (toFile_)
    deferredErrors_ << FetchName() + text;
  else
    owner_.AddErrorMessage(FetchName() + text);
  owner_.AddLogEntry(QStringLiteral("Transfer refused, closing connection"));
  failed_ = true;
  sink_->Discard();
  // What a refused text reply brought is not kept either.
  if (!toFile_) owner_.WipeDataRecieved();
  owner_.CloseConnection();
}

bool ReplyTransfer::TakeHeader(const QByteArray& piece, qsizetype& bodyFrom) {
  bodyFrom = piece.size();
  const qsizetype before = head_.size();
  head_ += piece.left(bounds_.HeaderBytesMaximum - before);
  const qsizetype end = head_.indexOf(HttpReplyHead::End, qMax<qsizetype>(0, before - 3));
  const bool startsAsHttp = head_.size() < 4 ? QByteArrayLiteral("HTTP").startsWith(head_) : head_.startsWith("HTTP");
  if (!startsAsHttp) {
    // Not a reply of this protocol: a file must not be made of it; a text
    // is taken whole, and the query reader keeps it as it came, tags included.
    if (toFile_) {
      Fail(QStringLiteral("the reply does not begin with an HTTP status line"));
      return false;
    }
    headDone_ = true;
    return true;
  }
  if (end < 0) {
    if (head_.size() < bounds_.HeaderBytesMaximum) return true;
    headDone_ = true;
    if (toFile_) {
      Fail(QStringLiteral("the reply's header does not end within %1 bytes").arg(bounds_.HeaderBytesMaximum));
      return false;
    }
    return true;
  }
  headDone_ = true;
  headFound_ = true;
  head_.truncate(end + HttpReplyHead::End.size());
  bodyFrom = head_.size() - before;
  replyHead_ = HttpReplyHead::Read(head_);
  if (!replyHead_.Unreadable.isEmpty() && !toFile_) {
    // The query fails, but the lines the reply brings are still wanted
    // (the settings fetch takes whatever lines a failed query has): the
    // reply is read on to its end within a text's bounds, its length not
    // trusted.
    owner_.AddErrorMessage(FetchName() + replyHead_.Unreadable);
    owner_.AddLogEntry(QStringLiteral("Reply framing refused, reading on for its lines"));
    framingRefused_ = true;
    replyHead_.ContentLength = -1;
    return true;
  }
  if (!replyHead_.Unreadable.isEmpty()) {
    Fail(replyHead_.Unreadable);
    return false;
  }
  if (!toFile_) return true;
  if (!replyHead_.IsSuccess()) {
    Fail(QStringLiteral("the server answered \"") + replyHead_.StatusLine + QStringLiteral("\""));
    return false;
  }
  if (replyHead_.ContentLength > fileLimit_) {
    Fail(QStringLiteral("the file of %1 bytes is larger than the %2 bytes it may have")
             .arg(replyHead_.ContentLength)
             .arg(fileLimit_));
    return false;
  }
  if (!sink_->Open()) {
    NoteSaveFailure();
    Fail(QStringLiteral("no file could be made for the download"));
    return false;
  }
  return true;
}

void ReplyTransfer::TakePiece(const QByteArray& piece) {
  transferBytes_ += piece.size();
  if (failed_) return;
  qsizetype bodyFrom = 0;
  if (!headDone_ && !TakeHeader(piece, bodyFrom)) return;
  const qint64 body = piece.size() - bodyFrom;
  if (headFound_ && body > 0) {
    if (replyHead_.ContentLength >= 0 && bodyBytes_ + body > replyHead_.ContentLength) {
      Fail(QStringLiteral("the reply holds more than the %1 bytes its Content-Length names")
               .arg(replyHead_.ContentLength));
      return;
    }
    if (toFile_ && bodyBytes_ + body > fileLimit_) {
      Fail(QStringLiteral("the file is larger than the %1 bytes it may have").arg(fileLimit_));
      return;
    }
    bodyBytes_ += body;
  }
  const QString refused = sink_->Take(piece, bodyFrom);
  if (refused.isEmpty()) return;
  if (toFile_) NoteSaveFailure();
  Fail(refused);
}

void ReplyTransfer::NoteSaveFailure() {
  deferredErrors_ << QStringLiteral("SaveAllRecievedData failed for unknown reason");
  // The entry keeps its fixed words; the cause (a full disk, a read-only
  // folder) is what the user can mend.
  CauseLog::Write(QStringLiteral("the download could not be saved as %1: %2").arg(fileTarget_, sink_->SaveError()));
}

bool ReplyTransfer::CheckNotCutShort() {
  if (!headFound_ || replyHead_.ContentLength < 0 || bodyBytes_ >= replyHead_.ContentLength) return true;
  owner_.AddErrorMessage(
      FetchName() +
      QStringLiteral("transfer cut short, %1 of %2 bytes received").arg(bodyBytes_).arg(replyHead_.ContentLength));
  failed_ = true;
  return false;
}

bool ReplyTransfer::GiveUpSlow() {
  if (!clock_.isValid()) return false;
  const qint64 now = clock_.elapsed();
  QString why;
  if (!toFile_) {
    if (bounds_.TextReplySeconds > 0 && now > bounds_.TextReplySeconds * 1000LL)
      why = QStringLiteral("no whole reply after %1 seconds").arg(bounds_.TextReplySeconds);
  } else if (now - windowStartMs_ >= bounds_.SlowWindowSeconds * 1000LL) {
    if (transferBytes_ - windowStartBytes_ < bounds_.SlowFloorBytes)
      why = QStringLiteral("fewer than %1 bytes in %2 seconds")
                .arg(bounds_.SlowFloorBytes)
                .arg(bounds_.SlowWindowSeconds);
    windowStartMs_ = now;
    windowStartBytes_ = transferBytes_;
  }
  if (why.isEmpty()) return false;
  owner_.AddErrorMessage(FetchName() + QStringLiteral("too slow, ") + why);
  owner_.AddLogEntry(QStringLiteral("Too slow! Closing connection"));
  failed_ = true;
  sink_->Discard();
  owner_.CloseConnection();
  return true;
}

bool ReplyTransfer::FinishText(const QVector<QByteArray>& pieces) {
  if (failed_) return false;
  if (framingRefused_) {
    // A body in a coding this client cannot take apart holds no lines.
    if (replyHead_.OtherCoding) {
      owner_.WipeDataRecieved();
      return false;
    }
    if (replyHead_.Chunked) {
      // No line of the chunk framing may pass for a line of the reply.
      QByteArray all;
      for (const QByteArray& piece : pieces) all += piece;
      const QByteArray header = all.left(head_.size());
      const QByteArray data = HttpReplyHead::ChunkedData(all.mid(head_.size()));
      owner_.WipeDataRecieved();
      owner_.AddDataRecieved(header);
      owner_.AddDataRecieved(data);
    }
    return true;
  }
  return CheckNotCutShort();
}

void ReplyTransfer::AddDeferredErrors() {
  for (const QString& text : std::as_const(deferredErrors_)) owner_.AddErrorMessage(text);
  deferredErrors_.clear();
}

bool ReplyTransfer::CommitFile() {
  if (sink_->Commit()) return true;
  NoteSaveFailure();
  owner_.AddErrorMessage(deferredErrors_.takeLast());
  return false;
}
