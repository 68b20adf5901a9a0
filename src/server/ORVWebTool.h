// The utility's own HTTP/1.0 client. One URL at a time is fetched with a
// plain GET over the socket control; the raw reply is kept as received
// pieces, stripped of its HTTP header (and, for server-script replies, of
// the <ORVVKT> wrapper) and handed on as a text, a list of reply lines or a
// file. Transfers run synchronously (the call pumps the event queue until
// the server closes) or asynchronously (a timer finishes the work while the
// caller polls AsyncTransferDone). The client raises no events of its own:
// callers poll its members, and success shows only through ErrorsCount.
// One instance lives on the main window for the whole process. Each reply is
// read by a ReplyTransfer, which reports to the client's lists.
#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "platform/net/WinsockControl.h"
#include "server/EntryList.h"
#include "server/ReplyTransfer.h"

class ORVWebTool : public QObject, private ReplyTransfer::Owner {
  Q_OBJECT

 public:
  enum StatusCode : qint32 {
    StatusIdle = 0,
    StatusConnecting = 1,
    StatusConnected = 2,
    StatusReceiving = 3,
    StatusFinished = 4,
  };

  // Bounds of every transfer. A reply to a text (the server scripts'
  // replies, a few kilobytes in practice) is held in memory up to
  // StringReplyBytes, each received piece counting PieceCostBytes more than
  // its size for what keeping it costs. A file goes to disk as it arrives,
  // up to the limit its caller announced (LimitNextFileBytes), else
  // FileBytesMaximum. A file that brings fewer than SlowFloorBytes in any
  // SlowWindowSeconds, or a reply to a text that is not whole after
  // TextReplySeconds, is given up with an error entry. A text has no floor:
  // it is small, and its overall bound and the silence time-out already end
  // a trickle.
  static constexpr qint64 StringReplyBytes = 32 * 1024 * 1024;
  static constexpr qint64 PieceCostBytes = 64;
  static constexpr qint64 FileBytesMaximum = 4LL * 1024 * 1024 * 1024;
  static constexpr int SlowWindowSeconds = 60;
  static constexpr qint64 SlowFloorBytes = 256 * SlowWindowSeconds;
  static constexpr int TextReplySeconds = 120;
  // A reply's header ends within this many bytes, or it is no header.
  static constexpr qint64 HeaderBytesMaximum = 64 * 1024;
  // The log keeps its newest entries; its count is a 16-bit number.
  static constexpr qint32 LogEntriesMaximum = 32767;

  explicit ORVWebTool(QObject* parent = nullptr);
  ~ORVWebTool() override;

  // Smoothed download rate in kilobytes of 1000 bytes per second.
  float DataRate() const { return dataRate_; }
  bool AsyncTransferDone() const;
  // Reachability of the installation's server: connects to its probe file
  // and returns as soon as the connection stands. The time-out is raised
  // to at least 6 seconds and written back.
  bool CheckIfConnectedToInternet(float& TimeoutInSeconds);
  bool CheckIfConnectedToInternet(float&& TimeoutInSeconds);
  bool Connected() const { return status_ == StatusConnected || status_ == StatusReceiving; }
  qint64 BytesRecieved() const { return bytesRecieved_; }
  qint32 Status() const { return status_; }
  void CloseConnection() override;
  void ResetBytesRecievedCounter();
  // Closes the connection, empties the received data, the log and the
  // errors, and clears both asynchronous done flags.
  void Reset();

  QString FormatPerlString(const QString& PerlProgramURL, const QStringList& Params) const;
  // The query's unsplit payload, also written to Dest.
  QString QueryPerlToString(QString& Dest, const QString& url, const QStringList& Params = {});
  // Fetches the query synchronously and replaces the reply lines.
  void QueryPerl(const QString& url, const QStringList& Params = {});
  qint32 PerlResultsCount() const { return perlResults_.Count(); }
  // Counted from 0; outside the lines an empty text.
  QString PerlResult(qint32 index) const;

  // Returns the file name the reply is saved under, also written to
  // DestFilename. A name ending in "*" or "*.*" takes the last segment of
  // the URL's path in place of the wildcard.
  QString FetchFromURLtoFile(const QString& url, QString& DestFilename, bool Async = false);
  QString FetchFromURLtoFile(const QString& url, const QString& DestFilename, bool Async = false);
  // The most body bytes the next file fetch may bring (the size its caller
  // expects, with room to spare); after that fetch FileBytesMaximum again.
  void LimitNextFileBytes(qint64 bytes);
  // Whether the last reply's header named its length (Content-Length):
  // without one, a reply cut short by the server cannot be told from a
  // whole one.
  bool ReplyNamedItsLength() const { return transfer_.NamedItsLength(); }
  // Synchronously Dest receives the reply text; asynchronously it is left.
  void FetchFromURLtoString(const QString& url, QString& Dest, bool Async, bool RemoveORVHeaders);
  // True once the current transfer has ended (or none runs).
  bool done();

  qint16 TimeoutSeconds() const { return timeoutSeconds_; }
  void SetTimeoutSeconds(qint16 seconds) { timeoutSeconds_ = seconds; }

  QString ServerName() const;
  QString ServerPort() const;
  QString SocketHandle() const;

  qint16 ErrorsCount() const { return static_cast<qint16>(errorMessages_.Count()); }
  // Counted from 1; -1 gives the last entry and leaves its number in index.
  QString ErrorMessage(qint16& index) const;
  QString ErrorMessage(qint16&& index) const;
  void WipeErrorMessages() { errorMessages_.Wipe(); }
  void SetLogEnabled(bool enabled) { logEntries_.Disabled = !enabled; }
  qint16 LogEntriesCount() const { return static_cast<qint16>(logEntries_.Count()); }
  QString LogEntry(qint16& index) const;
  QString LogEntry(qint16&& index) const;
  void WipeLogEntries() { logEntries_.Wipe(); }
  qint16 DataRecievedCount() const { return static_cast<qint16>(dataIn_.Count()); }
  QString RecievedData(qint16& index) const;
  QString RecievedData(qint16&& index) const;
  void WipeDataRecieved() override { dataIn_.Wipe(); }
  QString GetAllRecievedData() const;
  // Writes the bytes of every received piece, nothing between them.
  void SaveAllRecievedData(const QString& DestFilename);
  void Refresh() {}

  // The URL split the client connects and names files by: the host after
  // "http://" up to the next "/", and the path after that "/" (a query
  // string included). No port number is recognised in the host.
  static QString GetHostFromURL(const QString& url);
  static QString GetPathFromURL(const QString& url);
  // The file name that a destination ending in "*" takes from the URL: its
  // path's last segment, made a plain name of the folder it is saved to.
  static QString FileNameFromURL(const QString& url);

  // Tests drive the rate estimate with their own millisecond tick counter
  // (an empty function: the system's again).
  void SetTickCountForTesting(std::function<qint32()> tickCount);
  // Tests give up on slow transfers sooner than a real line would.
  void SetSlowTransferLimitsForTesting(int windowSeconds, qint64 floorBytes, int textReplySeconds);
  // Tests hold a text to a smaller bound than StringReplyBytes.
  void SetTextReplyBytesForTesting(qint64 bytes);

 private:
  // False, with an error entry and nothing sent, for a URL that holds a
  // control character: it would end the request line early.
  bool ConnectToURL(const QString& url);
  void ConnectHTTP(const QString& host);
  void ConnectFTP(const QString& host);
  void Connect(const QString& host, qint32 port);
  // The connection acknowledgement (which sends the request) and every
  // received piece (which is only logged) both pass through here.
  void ProcessData(const QByteArray& data, bool acknowledgement = false);
  void ProcessDataHTML(const QByteArray& data, bool acknowledgement);
  void ProcessDataFTP(const QByteArray& data);
  void Transmit(const QString& data);
  QString RemoveHTTPHeader(bool RemoveORVHeaders);
  QString RemoveMiscFooter();
  void RemoveCharsFromStart(qint64 n);
  void RemoveCharsFromEnd(qint64 n);
  QString FetchFromURLtoFile_Part2(const QString& DestFilename);
  // The received state of a new transfer, before it connects.
  void BeginTransfer(bool toFile, const QString& fileTarget);
  // The end of a reply to a text: the header (and wrapper) stripped from
  // what may be handed on, a chunked body taken out of its framing.
  void TakeTextReply(bool RemoveORVHeaders);
  // Steps shared by every fetch before it connects: wait for a running
  // transfer (an asynchronous one with its busy entry), then Reset.
  void WaitForRunningTransfer(bool Async, const QString& busyEntry);
  void PumpUntilDone();

  void AddErrorMessage(const QString& text) override;
  void AddLogEntry(const QString& text) override;
  void AddDataRecieved(const QByteArray& piece) override;

  void OnSocketConnect();
  void OnSocketDataArrival(qint32 bytesTotal);
  void OnSocketClose();
  void OnSocketError(qint32 number, const QString& description);
  void OnAsyncFileTimer();
  void OnAsyncStringTimer();
  void OnDownloadSpeedEstTimer();
  void OnTimeoutTimer();
  qint32 TickCount() const;
  void WriteDebugCopyOfFirstPiece();
  void TickAsyncFileTimerNow();

  WinsockControl* Socket;
  QTimer DownloadSpeedEstTimer;
  QTimer AsyncFileTimer;
  QTimer AsyncStringTimer;
  QTimer TimeoutTimer;

  qint32 status_ = StatusIdle;
  qint32 internal_ConnectionType = 0;
  QString CurrentURL;
  QString CurrentPath;
  QString CurrentHost;
  qint16 timeoutSeconds_ = 5;
  float ElapsedSeconds = 0.0f;
  float dataRate_ = 0.0f;
  qint64 bytesRecieved_ = 0;
  qint64 BytesAtLastRateTick = 0;
  qint32 LastRateTickCount = 0;
  bool IsAsync = false;
  qint32 AsyncMode = 0;
  bool AsyncStringDone = false;
  bool AsyncFileDone = false;
  QString AsyncStringResult;
  QString AsyncFileName;
  // Set when the caller (or the time-out) ends a transfer before the
  // server has; such a transfer leaves no file behind.
  bool transferAbandoned_ = false;

  // The transfer in progress, as its bytes arrive.
  ReplyTransfer transfer_;
  qint64 nextFileLimit_ = FileBytesMaximum;
  qint64 piecesArrived_ = 0;

  EntryList<QString> errorMessages_;
  EntryList<QString> logEntries_;
  EntryList<QByteArray> dataIn_;
  EntryList<QString> perlResults_;

  std::function<qint32()> tickCount_;
};
