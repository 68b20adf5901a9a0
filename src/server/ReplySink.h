// Where the pieces of one reply go as they arrive, once the transfer has
// checked them against the header and the bounds. A reply to a text is kept
// in memory, as the received-data list, up to its bound; a reply to a file
// streams its body into a new file beside the target (SafeFile::Replacement)
// that takes the target's place only when the transfer is whole.
#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "platform/files/SafeFile.h"

class ReplySink {
 public:
  // Keeps a piece in the received-data list.
  using Keep = std::function<void(const QByteArray&)>;

  virtual ~ReplySink() = default;
  // The header is accepted and the body follows; false when nothing can
  // take it.
  virtual bool Open() { return true; }
  // A piece as it came: its first bodyFrom bytes are header. Empty when it
  // was taken, else why not.
  virtual QString Take(const QByteArray& piece, qsizetype bodyFrom) = 0;
  // The transfer is whole: what came is handed over.
  virtual bool Commit() { return true; }
  // The transfer ended otherwise: nothing of it stays on disk.
  virtual void Discard() {}
  // Why the file could not be written; empty for a text.
  virtual QString SaveError() const { return QString(); }
};

// A text: every piece is kept whole (the header with it, for the stripping
// that follows), each counting PieceCost bytes more than its size for what
// keeping it costs, up to bound bytes.
class TextReplySink : public ReplySink {
 public:
  TextReplySink(Keep keep, qint64 bound, qint64 pieceCost)
      : keep_(std::move(keep)), bound_(bound), pieceCost_(pieceCost) {}
  QString Take(const QByteArray& piece, qsizetype bodyFrom) override;

 private:
  Keep keep_;
  qint64 bound_;
  qint64 pieceCost_;
  qint64 keptCost_ = 0;
};

// A file: the body goes to disk as it arrives; of the pieces only the first
// is kept (its first 64 KiB), for the debug copy.
class FileReplySink : public ReplySink {
 public:
  // target is a Windows path, mapped to the drive when the file is opened.
  FileReplySink(Keep keep, QString target) : keep_(std::move(keep)), target_(std::move(target)) {}
  bool Open() override;
  QString Take(const QByteArray& piece, qsizetype bodyFrom) override;
  bool Commit() override { return file_ && file_->Commit(); }
  void Discard() override { file_.reset(); }
  QString SaveError() const override { return file_ ? file_->ErrorText() : QString(); }

 private:
  Keep keep_;
  QString target_;
  qint64 pieces_ = 0;
  std::optional<SafeFile::Replacement> file_;
};
