// The framing and transfer of one reply, piece by piece as it arrives: the
// header (read as soon as its empty line has come, at most
// HeaderBytesMaximum bytes), the body counted against its Content-Length and
// the bounds, then handed to the reply's sink (ReplySink.h); at the end
// whether the reply is whole, a chunked text taken out of its framing, and
// for a file the slow-transfer floor. What it finds goes to the control that
// runs it as error and log entries; a refused reply closes the connection.
#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

#include "server/HttpReplyHead.h"
#include "server/ReplySink.h"

class ReplyTransfer {
 public:
  // What a transfer asks of the control that runs it.
  class Owner {
   public:
    virtual void AddErrorMessage(const QString& text) = 0;
    virtual void AddLogEntry(const QString& text) = 0;
    virtual void AddDataRecieved(const QByteArray& piece) = 0;
    virtual void WipeDataRecieved() = 0;
    virtual void CloseConnection() = 0;

   protected:
    ~Owner() = default;
  };

  // The bounds the control holds every transfer to (ORVWebTool.h says
  // why these).
  struct Bounds {
    qint64 TextBytes = 0;
    qint64 PieceCostBytes = 0;
    qint64 HeaderBytesMaximum = 0;
    int SlowWindowSeconds = 0;
    qint64 SlowFloorBytes = 0;
    int TextReplySeconds = 0;
  };

  ReplyTransfer(Owner& owner, const Bounds& bounds);

  Bounds& Limits() { return bounds_; }

  // A new transfer, before it connects: to a text, or to the file
  // fileTarget of at most fileLimit body bytes.
  void Begin(bool toFile, const QString& fileTarget, qint64 fileLimit);
  // Each received piece: the header read as soon as it is whole, the body
  // checked against what the header and the bounds allow, then handed to
  // the sink.
  void TakePiece(const QByteArray& piece);
  // A refused reply: the entry (a file's when its transfer is over, a
  // text's at once), the connection closed, nothing of it kept.
  void Fail(const QString& text);
  // The slow-transfer bounds, from the time-out timer: the error and log
  // entries, the sink discarded and the connection closed; true when it
  // gave up.
  bool GiveUpSlow();
  // After the end: a reply that said how long it is and is shorter is an
  // error entry.
  bool CheckNotCutShort();

  // The end of a reply to a text, given the received pieces: false when it
  // holds no lines (failed, cut short, or in a coding this client cannot
  // take apart: then they are wiped). A chunked body is taken out of its
  // framing: the pieces become its header and its data.
  bool FinishText(const QVector<QByteArray>& pieces);
  // The end of a reply to a file: the entries held back until now.
  void AddDeferredErrors();
  // Hands the file over; on failure its entry and its cause.
  bool CommitFile();
  // The transfer ended without a whole reply: its file goes.
  void Discard() { sink_->Discard(); }

  bool Failed() const { return failed_; }
  // The transfer failed before anything was asked of the server.
  void MarkFailed() { failed_ = true; }
  // A header beginning with "HTTP" was read.
  bool HeadFound() const { return headFound_; }
  bool NamedItsLength() const { return headFound_ && replyHead_.ContentLength >= 0; }

 private:
  bool TakeHeader(const QByteArray& piece, qsizetype& bodyFrom);
  // A file that cannot be written: the entry, and its cause on the log.
  void NoteSaveFailure();
  QString FetchName() const;
  std::unique_ptr<ReplySink> NewSink() const;

  Owner& owner_;
  Bounds bounds_;
  bool toFile_ = false;
  QString fileTarget_;
  qint64 fileLimit_ = 0;
  std::unique_ptr<ReplySink> sink_;
  QByteArray head_;
  bool headDone_ = false;   // no more header bytes are looked for
  bool headFound_ = false;  // a header beginning with "HTTP" was read
  HttpReplyHead replyHead_;
  qint64 bodyBytes_ = 0;
  qint64 transferBytes_ = 0;
  bool failed_ = false;
  // A text whose header the framing rule refuses: an error, but its lines
  // are still read (its length is not trusted).
  bool framingRefused_ = false;
  QStringList deferredErrors_;
  QElapsedTimer clock_;
  qint64 windowStartMs_ = 0;
  qint64 windowStartBytes_ = 0;
};
