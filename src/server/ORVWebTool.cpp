// The web client: connection and request, received pieces, reply
// stripping, fetches to file and string, the byte counter with its smoothed
// rate, the time-out, and the error, log and received-data lists. The
// framing and bounds of one reply, and where its pieces go, are
// ReplyTransfer's.
//
// Every log line matters beyond reading: the time-out measures the silence
// since the last log entry, so each step of a transfer logs.
#include "server/ORVWebTool.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <QtEndian>
#include <algorithm>
#include <cstdio>

#include "core/CauseLog.h"
#include "core/ConstantsModule.h"
#include "core/InstallationSettings.h"
#include "core/ProcessValues.h"
#include "core/VbRuntime.h"
#include "platform/Wait.h"
#include "platform/files/SafeFile.h"
#include "platform/files/VirtualDrive.h"
#include "platform/registry/Windows1252.h"
#include "server/ServerQuery.h"
#include "server/ServerReply.h"

namespace {

const QByteArray ServerAcknowledgement = QByteArrayLiteral("HTMLSERVERACK");
const QByteArray OrvHeaderTag = QByteArrayLiteral("<ORVVKT>");
const QByteArray OrvFooterTag = QByteArrayLiteral("</ORVVKT>");
const QString DefaultFileName = QStringLiteral("default.htm");

// The local time of day for the entries, without asking the time zone
// database for every entry (a long transfer logs thousands of them): the
// offset from UTC is looked up again only when a new quarter of an hour has
// begun, the finest step in which zones change their offset.
QString TimeOfDay() {
  static qint64 quarterOfOffset = -1;
  static qint64 offsetMs = 0;
  const qint64 utcMs = QDateTime::currentMSecsSinceEpoch();
  const qint64 quarter = utcMs / (15 * 60 * 1000);
  if (quarter != quarterOfOffset) {
    quarterOfOffset = quarter;
    offsetMs = static_cast<qint64>(QDateTime::fromMSecsSinceEpoch(utcMs).offsetFromUtc()) * 1000;
  }
  constexpr qint64 DayMs = 24 * 60 * 60 * 1000;
  const qint64 seconds = (((utcMs + offsetMs) % DayMs + DayMs) % DayMs) / 1000;
  char text[9];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return QString::fromLatin1(text, 8);
}

bool HoldsControlCharacter(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A name made from the server's URL becomes a plain Windows file name inside
// the folder it is saved to, so that every reader of the name (the batch
// file, the batch runner, the signature check) means the same one file:
// every character Windows forbids in a name (< > : " / \ | ? *, control
// characters; DEL too) becomes "_", and so does ".."; trailing dots and
// blanks, which Windows drops, go; a device name (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension: "nul.txt") gets a
// "_" before it. Without the colon rule "C:x.exe" would be saved and checked
// as one file and run as another (the current folder of drive C).
QString CleanFileNameFromUrl(const QString& name) {
  static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
  QString clean;
  clean.reserve(name.size());
  for (const QChar ch : name) {
    const char16_t c = ch.unicode();
    clean += (c < 0x20 || c == 0x7F || forbidden.contains(ch)) ? QChar(u'_') : ch;
  }
  while (clean.contains(QLatin1String(".."))) clean.replace(QLatin1String(".."), QLatin1String("_"));
  while (clean.endsWith(u'.') || clean.endsWith(u' ')) clean.chop(1);
  if (clean.isEmpty()) return DefaultFileName;
  // Windows takes the part before the first dot, without trailing blanks, as
  // the device; the superscript digits count as digits there.
  static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|(COM|LPT)[1-9\u00B9\u00B2\u00B3]) *$"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (device.match(clean.section(u'.', 0, 0)).hasMatch()) clean.prepend(u'_');
  return clean;
}

// Only the named file goes, never what a pattern might match.
void RemoveExactFile(const QString& windowsPath) {
  const QString linuxPath = VirtualDrive::ToLinuxPath(windowsPath);
  const QFileInfo info(linuxPath);
  if (info.isSymLink()) {
    // A link planted at the name goes itself; its target is left untouched.
    QFile::remove(linuxPath);
    return;
  }
  if (!info.exists() || info.isDir()) return;
  QFile file(linuxPath);
  file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
  file.remove();
}

}  // namespace

ORVWebTool::ORVWebTool(QObject* parent)
    : QObject(parent),
      Socket(new WinsockControl(this)),
      transfer_(*this, ReplyTransfer::Bounds{StringReplyBytes, PieceCostBytes, HeaderBytesMaximum, SlowWindowSeconds,
                                             SlowFloorBytes, TextReplySeconds}) {
  connect(Socket, &WinsockControl::ConnectEvent, this, &ORVWebTool::OnSocketConnect);
  connect(Socket, &WinsockControl::DataArrival, this, &ORVWebTool::OnSocketDataArrival);
  connect(Socket, &WinsockControl::CloseEvent, this, &ORVWebTool::OnSocketClose);
  connect(Socket, &WinsockControl::Error, this, &ORVWebTool::OnSocketError);

  DownloadSpeedEstTimer.setInterval(1000);
  AsyncFileTimer.setInterval(100);
  AsyncStringTimer.setInterval(100);
  TimeoutTimer.setInterval(100);
  connect(&DownloadSpeedEstTimer, &QTimer::timeout, this, &ORVWebTool::OnDownloadSpeedEstTimer);
  connect(&AsyncFileTimer, &QTimer::timeout, this, &ORVWebTool::OnAsyncFileTimer);
  connect(&AsyncStringTimer, &QTimer::timeout, this, &ORVWebTool::OnAsyncStringTimer);
  connect(&TimeoutTimer, &QTimer::timeout, this, &ORVWebTool::OnTimeoutTimer);
  TimeoutTimer.start();
  logEntries_.MaxCount = LogEntriesMaximum;

  // 5 at creation; the stored property, 10 when none is stored, replaces it
  // at once. The main window sets its own value when it loads.
  timeoutSeconds_ = 10;
}

ORVWebTool::~ORVWebTool() = default;

// ---- lists ---------------------------------------------------------------

void ORVWebTool::AddErrorMessage(const QString& text) {
  // An entry here is more than text: FetchFromURLtoFile_Part2 treats a non-zero ErrorsCount as a
  // failed transfer and removes the file.
  errorMessages_.Append(TimeOfDay() + QStringLiteral(" - ") + text, ElapsedSeconds);
}

void ORVWebTool::AddLogEntry(const QString& text) {
  // Append would drop the entry as well; leaving early saves building the text.
  if (logEntries_.Disabled) return;
  logEntries_.Append(TimeOfDay() + QStringLiteral(" - ") + text, ElapsedSeconds);
}

void ORVWebTool::AddDataRecieved(const QByteArray& piece) { dataIn_.Append(piece, ElapsedSeconds); }

QString ORVWebTool::ErrorMessage(qint16& index) const {
  const QString* entry = errorMessages_.AtPublicIndex(index);
  return entry ? *entry
               : QStringLiteral(
                     "Requesting an invalid error message index - Probably using 0 indexed instead of 1 indexed");
}
QString ORVWebTool::ErrorMessage(qint16&& index) const { return ErrorMessage(index); }

QString ORVWebTool::LogEntry(qint16& index) const {
  const QString* entry = logEntries_.AtPublicIndex(index);
  return entry ? *entry
               : QStringLiteral("Requesting an Log Entry index - Probably using 0 indexed instead of 1 indexed");
}
QString ORVWebTool::LogEntry(qint16&& index) const { return LogEntry(index); }

QString ORVWebTool::RecievedData(qint16& index) const {
  const QByteArray* entry = dataIn_.AtPublicIndex(index);
  return entry ? Windows1252::ToUnicode(*entry)
               : QStringLiteral(
                     "Requesting an invalid received data index - Probably using 0 indexed instead of 1 indexed");
}
QString ORVWebTool::RecievedData(qint16&& index) const { return RecievedData(index); }

// The sizes are added up first so that the joined buffer is allocated once, however many pieces a
// transfer came in.
QString ORVWebTool::GetAllRecievedData() const {
  QByteArray all;
  qsizetype total = 0;
  for (const QByteArray& piece : dataIn_.Entries()) total += piece.size();
  all.reserve(total);
  for (const QByteArray& piece : dataIn_.Entries()) all += piece;
  return Windows1252::ToUnicode(all);
}

void ORVWebTool::SaveAllRecievedData(const QString& DestFilename) {
  SafeFile::Replacement file(VirtualDrive::ToLinuxPath(DestFilename));
  bool ok = file.Open();
  for (const QByteArray& piece : dataIn_.Entries()) {
    if (!ok) break;
    if (!piece.isEmpty()) ok = file.Write(piece);
  }
  ok = ok && file.Commit();
  if (!ok) {
    // Neither a half-written file nor an older one may pass for the download.
    RemoveExactFile(DestFilename);
    AddErrorMessage(QStringLiteral("SaveAllRecievedData failed for unknown reason"));
    // The entry keeps its fixed words; the cause (a full disk, a read-only
    // folder) is what the user can mend.
    CauseLog::Write(QStringLiteral("the download could not be saved as %1: %2").arg(DestFilename, file.ErrorText()));
  }
}

// ---- URL split and connection ---------------------------------------------

QString ORVWebTool::GetHostFromURL(const QString& url) {
  const QString text = Vb::Trim(url);
  const qsizetype scheme = text.indexOf(QLatin1String("http://"), 0, Qt::CaseInsensitive);
  const qsizetype start = scheme >= 0 ? scheme + 7 : 0;
  const qsizetype slash = text.indexOf(u'/', start + 1);
  return slash < 0 ? text.mid(start) : text.mid(start, slash - start);
}

QString ORVWebTool::GetPathFromURL(const QString& url) {
  QString text = url;
  if (text.endsWith(u'/')) text.chop(1);
  const qsizetype scheme = text.indexOf(QLatin1String("http://"), 0, Qt::CaseInsensitive);
  // From the host's second character on; without a scheme from the eighth
  // character of the URL.
  const qsizetype from = scheme >= 0 ? scheme + 8 : 7;
  const qsizetype slash = from <= text.size() ? text.indexOf(u'/', from) : -1;
  if (slash >= 0) return text.mid(slash + 1);
  // Nothing follows the host: a bare site address asks for its home page,
  // any other bare text is sent as it stands.
  for (const char* ending : {".org", ".biz", ".gov", ".com", ".ca"})
    if (text.endsWith(QLatin1String(ending))) return QString();
  return text;
}

bool ORVWebTool::ConnectToURL(const QString& url) {
  if (HoldsControlCharacter(url)) {
    AddErrorMessage(QStringLiteral("ConnectToURL: refused a URL that holds a control character"));
    transfer_.MarkFailed();
    return false;
  }
  CurrentURL = url;
  CurrentPath = GetPathFromURL(url);
  CurrentHost = GetHostFromURL(url);
  AddLogEntry(QStringLiteral("ConnectToURL: ") + url);
  if (Vb::UCase(url.left(3)) == QLatin1String("FTP"))
    ConnectFTP(CurrentHost);
  else
    ConnectHTTP(CurrentHost);
  return true;
}

void ORVWebTool::ConnectHTTP(const QString& host) {
  AddLogEntry(QStringLiteral("ConnectHTTP: ") + host);
  // ProcessData chooses the protocol by this number, and RemoveHTTPHeader does nothing unless it
  // is 2.
  internal_ConnectionType = 2;
  Connect(host, 80);
}

void ORVWebTool::ConnectFTP(const QString& host) {
  AddLogEntry(QStringLiteral("ConnectFTP: ") + host);
  Connect(host, 21);
  internal_ConnectionType = 1;
}

void ORVWebTool::Connect(const QString& host, qint32 port) {
  AddLogEntry(QStringLiteral("Connect: ") + host + QStringLiteral(" port:") + QString::number(port));
  AddLogEntry(QStringLiteral("Closing Socket"));
  // One socket serves all transfers, so the previous connection is closed before the new host and
  // port are set.
  Socket->Close();
  AddLogEntry(QStringLiteral("Setting RemoteHost and RemotePort"));
  Socket->SetRemoteHost(host);
  Socket->SetRemotePort(port);
  Socket->SetServerEndpoint(InstallationSettings::GetServerHost(), InstallationSettings::GetServerPort());
  AddLogEntry(QStringLiteral("Status_Connecting Socket"));
  // Set before the socket is told to connect, so that a status set by a connect event is not
  // overwritten with an older one.
  status_ = StatusConnecting;
  // The mark left by an earlier CloseConnection must not make the new transfer count as cut short.
  transferAbandoned_ = false;
  Socket->Connect();
}

void ORVWebTool::CloseConnection() {
  const bool running = status_ == StatusConnecting || status_ == StatusConnected || status_ == StatusReceiving;
  if (running) transferAbandoned_ = true;
  // The part already on disk goes at once: the run may end before the
  // transfer's own end is taken.
  if (running) transfer_.Discard();
  status_ = status_ == StatusReceiving ? StatusFinished : StatusIdle;
  Socket->Close();
}

QString ORVWebTool::ServerName() const {
  const QString host = Socket->RemoteHost();
  return host.isEmpty() ? Socket->RemoteHostIP() : host;
}

QString ORVWebTool::ServerPort() const { return QString::number(Socket->RemotePort()); }

QString ORVWebTool::SocketHandle() const { return QString::number(Socket->SocketHandle()); }

// ---- request and received data ---------------------------------------------

void ORVWebTool::OnSocketConnect() {
  status_ = StatusConnected;
  AddLogEntry(QStringLiteral("Server ") + ServerName() + QStringLiteral(" Acknowledges Connection"));
  // The true flag is what sends the request; the bytes themselves serve only for the log.
  ProcessData(ServerAcknowledgement, true);
}

void ORVWebTool::ProcessData(const QByteArray& data, bool acknowledgement) {
  AddLogEntry(QStringLiteral("ProcessData called... redirecting"));
  switch (internal_ConnectionType) {
    case 1: ProcessDataFTP(data); break;
    case 2: ProcessDataHTML(data, acknowledgement); break;
    // A connection made through Connect alone has not chosen a protocol; its data is still kept in
    // the list, but this entry marks the transfer as failed.
    default:
      AddLogEntry(QStringLiteral("Tried to Process Data but didnt reconginze the Connection Type "));
      AddErrorMessage(QStringLiteral("ProcessData Failed, unknown internal_ConnectionType:") +
                      QString::number(internal_ConnectionType));
  }
}

void ORVWebTool::ProcessDataFTP(const QByteArray& data) {
  AddLogEntry(QStringLiteral("ProcessDataFTP:") + Windows1252::ToUnicode(data.left(10)) + QStringLiteral("..."));
  AddErrorMessage(QStringLiteral("Attempt to Process FTP data with processDataFTP Not Yet Implemented"));
}

void ORVWebTool::ProcessDataHTML(const QByteArray& data, bool acknowledgement) {
  AddLogEntry(QStringLiteral("ProcessDataHTML:") + Windows1252::ToUnicode(data.left(10)) + QStringLiteral("..."));
  // Only the connection's acknowledgement sends the request; a received
  // piece that happens to spell the same bytes does not send it again.
  if (!acknowledgement) return;
  // With HTTP/1.0 and "Connection: close" the server ends its reply by closing, and that close is
  // how a fetch learns that the reply is complete. The empty line ends the header; the spaces come
  // after it.
  const QString request = QStringLiteral("GET /") + CurrentPath + QStringLiteral(" HTTP/1.0\r\n") +
                          QStringLiteral("Host: ") + CurrentHost + QStringLiteral("\r\n") +
                          QStringLiteral("Accept: */*\r\n") + QStringLiteral("Connection: close\r\n") +
                          QStringLiteral("\r\n") + QString(100, u' ');
  Transmit(request);
}

void ORVWebTool::Transmit(const QString& data) {
  // Short texts are logged in full, longer ones by their length only, so a request with its 100
  // padding spaces appears as a count.
  if (data.size() < 50)
    AddLogEntry(QStringLiteral("Transmiting:") + data);
  else
    AddLogEntry(QStringLiteral("Transmiting large volume of data, ") + QString::number(data.size()) +
                QStringLiteral(" bytes"));
  QString text = data;
  // The request ends in spaces, not in a line break, so it gets one more CR LF here.
  if (!text.endsWith(QLatin1String("\r\n"))) text += QStringLiteral("\r\n");
  Socket->SendData(text);
}

void ORVWebTool::OnSocketDataArrival(qint32 bytesTotal) {
  // Switching a running timer on again must not restart its period, or a
  // steady stream of pieces would keep the rate tick from ever coming.
  if (!DownloadSpeedEstTimer.isActive()) DownloadSpeedEstTimer.start();
  if (bytesTotal == 0) return;
  bytesRecieved_ += bytesTotal;
  const QByteArray piece = Socket->GetData();
  AddLogEntry(QStringLiteral("Data Arrives from server, bytes:") + QString::number(bytesTotal) +
              QStringLiteral(" Recorded in DataIn[") + QString::number(piecesArrived_) + QStringLiteral("]"));
  ++piecesArrived_;
  status_ = StatusReceiving;
  transfer_.TakePiece(piece);
  ProcessData(piece);
}

void ORVWebTool::OnSocketClose() {
  DownloadSpeedEstTimer.stop();
  if (status_ == StatusReceiving) {
    status_ = StatusFinished;
    WriteDebugCopyOfFirstPiece();
  } else {
    status_ = StatusIdle;
  }
  AddLogEntry(QStringLiteral("Server ") + ServerName() + QStringLiteral(" Closed Connection"));
  TickAsyncFileTimerNow();
}

void ORVWebTool::TickAsyncFileTimerNow() {
  // The fetch's timer would notice the end only at its next tick, up to
  // 100 ms later: a whole download would wait that long for nothing. The
  // tick comes at once instead, from the event loop, as a timer's does.
  if (!AsyncFileTimer.isActive()) return;
  QTimer::singleShot(0, this, [this] {
    if (AsyncFileTimer.isActive()) OnAsyncFileTimer();
  });
}

void ORVWebTool::WriteDebugCopyOfFirstPiece() {
  // A developer's look at what the server sent; only in debug mode, and
  // beside the program rather than at the root of a drive.
  if (!DebugMode || dataIn_.Count() == 0) return;
  const QString path = ConstantsModule::GetProgramFolder() + QStringLiteral("ZQTest.Txt");
  const QByteArray piece = dataIn_.At(0).left(0xFFFF);
  QByteArray record(4, '\0');
  qToLittleEndian<quint16>(8, record.data());
  qToLittleEndian<quint16>(static_cast<quint16>(piece.size()), record.data() + 2);
  record += piece;
  SafeFile::Replace(VirtualDrive::ToLinuxPath(path), record);
}

void ORVWebTool::OnSocketError(qint32 number, const QString& description) {
  transfer_.Discard();
  errorMessages_.Append(QString::number(number) + u' ' + description + QStringLiteral(" [") + TimeOfDay() + u']',
                        ElapsedSeconds);
}

// ---- the transfer as it arrives ----------------------------------------------

void ORVWebTool::BeginTransfer(bool toFile, const QString& fileTarget) {
  transfer_.Begin(toFile, fileTarget, toFile ? nextFileLimit_ : FileBytesMaximum);
  nextFileLimit_ = FileBytesMaximum;
  piecesArrived_ = 0;
}

void ORVWebTool::LimitNextFileBytes(qint64 bytes) { nextFileLimit_ = qBound<qint64>(0, bytes, FileBytesMaximum); }

void ORVWebTool::SetSlowTransferLimitsForTesting(int windowSeconds, qint64 floorBytes, int textReplySeconds) {
  transfer_.Limits().SlowWindowSeconds = windowSeconds;
  transfer_.Limits().SlowFloorBytes = floorBytes;
  transfer_.Limits().TextReplySeconds = textReplySeconds;
}

void ORVWebTool::SetTextReplyBytesForTesting(qint64 bytes) { transfer_.Limits().TextBytes = bytes; }

// ---- reply stripping ------------------------------------------------------

QString ORVWebTool::RemoveHTTPHeader(bool RemoveORVHeaders) {
  if (internal_ConnectionType != 2) return QString();
  const QByteArray& marker = RemoveORVHeaders ? OrvHeaderTag : HttpReplyHead::End;

  // Search piece by piece, carrying the last bytes over so that a marker
  // split between pieces is found, without joining a whole download.
  qint64 markerEnd = -1;
  qint64 offset = 0;
  QByteArray carry;
  for (const QByteArray& piece : dataIn_.Entries()) {
    const QByteArray window = carry + piece;
    const qsizetype at = window.indexOf(marker);
    if (at >= 0) {
      markerEnd = offset - carry.size() + at + marker.size();
      break;
    }
    offset += piece.size();
    carry = window.right(marker.size() - 1);
  }
  if (markerEnd < 0) {
    AddErrorMessage(QStringLiteral("Hit End of DataRecieved log when trying to remove HTTP Header"));
    return QString();
  }

  QByteArray header;
  for (const QByteArray& piece : dataIn_.Entries()) {
    if (header.size() >= markerEnd) break;
    header += piece.left(markerEnd - header.size());
  }
  if (!header.startsWith("HTTP")) return QString();
  RemoveCharsFromStart(header.size());
  if (RemoveORVHeaders) RemoveMiscFooter();
  return Windows1252::ToUnicode(header);
}

QString ORVWebTool::RemoveMiscFooter() {
  // Joined from the last piece backwards: the footer starts at the first
  // closing tag in the shortest run of final pieces that holds one, so two
  // tags in the last piece end the payload at the first of them.
  QByteArray restHead;  // the first bytes of the pieces after the current one
  qint64 restSize = 0;
  for (qint32 i = dataIn_.Count() - 1; i >= 0; --i) {
    const QByteArray& piece = dataIn_.At(i);
    const QByteArray window = piece + restHead;
    const qsizetype at = window.indexOf(OrvFooterTag);
    if (at >= 0) {
      // A tag at byte 95 of a 100-byte piece, followed by a last piece of 20 bytes, makes a footer
      // of 5 + 20 = 25 bytes. The match starts inside this piece, because restHead is too short to
      // hold a whole tag.
      const qint64 footerSize = (piece.size() - at) + restSize;
      QByteArray footer = piece.mid(at);
      for (qint32 j = i + 1; j < dataIn_.Count(); ++j) footer += dataIn_.At(j);
      // The footer has to be copied before this call, which empties or shortens the pieces it came
      // from.
      RemoveCharsFromEnd(footerSize);
      return Windows1252::ToUnicode(footer);
    }
    // Taken from the window so that a tag split over more than two short pieces is still joined.
    restHead = window.left(OrvFooterTag.size() - 1);
    restSize += piece.size();
  }
  AddErrorMessage(QStringLiteral("Hit End of DataRecieved log when trying to remove MISC footer"));
  return QString();
}

void ORVWebTool::RemoveCharsFromStart(qint64 n) {
  // Used-up pieces are emptied, not taken out, so the count and the numbering of the list stay the
  // same. With pieces of 5 and 10 bytes and n = 8, the first is emptied, n falls to 3 and the
  // second keeps its last 7 bytes. An n beyond the total empties them all.
  for (qint32 i = 0; i < dataIn_.Count(); ++i) {
    QByteArray& piece = dataIn_.At(i);
    if (piece.size() > n) {
      piece.remove(0, n);
      return;
    }
    // Worked out before n and the piece change, since both are altered before the test that uses
    // it.
    const bool exact = piece.size() == n;
    n -= piece.size();
    piece.clear();
    if (exact) return;
  }
}

void ORVWebTool::RemoveCharsFromEnd(qint64 n) {
  // The mirror of RemoveCharsFromStart: with pieces of 10 and 5 bytes and n = 8, the last is
  // emptied and the first loses its final 3 bytes.
  for (qint32 i = dataIn_.Count() - 1; i >= 0; --i) {
    QByteArray& piece = dataIn_.At(i);
    if (piece.size() > n) {
      piece.chop(n);
      return;
    }
    const bool exact = piece.size() == n;
    n -= piece.size();
    piece.clear();
    if (exact) return;
  }
}

// ---- fetches ----------------------------------------------------------------

bool ORVWebTool::done() {
  if (status_ == StatusIdle || status_ == StatusFinished) return true;
  // Also notices a socket that is closed while the status still says running, and then sets the
  // status as OnSocketClose would. Asking can therefore change the state.
  if (Socket->State() != WinsockControl::sckClosed) return false;
  status_ = status_ == StatusReceiving ? StatusFinished : StatusIdle;
  return true;
}

bool ORVWebTool::AsyncTransferDone() const {
  switch (AsyncMode) {
    case 1: return AsyncStringDone;
    case 2: return AsyncFileDone;
    // While no asynchronous fetch has set a mode there is nothing to wait for.
    default: return true;
  }
}

void ORVWebTool::PumpUntilDone() {
  // The fetch's own bounds end this wait: the time-out timer closes a
  // connection that is silent for TimeoutSeconds or that brings fewer than
  // SlowFloorBytes in a SlowWindowSeconds, a text reply not whole after
  // TextReplySeconds is given up, and a failed connect closes the socket. A
  // file that keeps trickling in above the floor ends at its byte bound;
  // the window stays live meanwhile, and its close ends the process.
  Wait::PumpUntil([this] { return done(); });
}

void ORVWebTool::WaitForRunningTransfer(bool Async, const QString& busyEntry) {
  // This entry lasts only while the call blocks. Reset wipes the error list afterwards, so it does
  // not count against the new fetch.
  if (!done() && Async) AddErrorMessage(busyEntry);
  // An asynchronous transfer is over only once its timer has taken the
  // received data; a new fetch before that would hand the new reply to the
  // earlier fetch's file. The transfer ends within the bounds of any fetch
  // (PumpUntilDone), and its timer stops at its next tick after that.
  Wait::PumpUntil([this] { return done() && !AsyncFileTimer.isActive() && !AsyncStringTimer.isActive(); });
  Reset();
}

void ORVWebTool::Reset() {
  // Also turns a finished status into idle. The lists are wiped after it, so each fetch starts
  // with no pieces or errors of the one before; the query results in perlResults_ are left alone.
  CloseConnection();
  dataIn_.Wipe();
  logEntries_.Wipe();
  errorMessages_.Wipe();
  AsyncStringDone = false;
  AsyncFileDone = false;
}

QString ORVWebTool::FileNameFromURL(const QString& url) {
  const QString path = GetPathFromURL(url);
  return path.isEmpty() ? DefaultFileName : CleanFileNameFromUrl(path.mid(path.lastIndexOf(u'/') + 1));
}

QString ORVWebTool::FetchFromURLtoFile(const QString& url, const QString& DestFilename, bool Async) {
  // The other overload may fill in or complete the name, so it gets a copy; the caller learns the
  // final name from the return value.
  QString name = DestFilename;
  return FetchFromURLtoFile(url, name, Async);
}

QString ORVWebTool::FetchFromURLtoFile(const QString& url, QString& DestFilename, bool Async) {
  WaitForRunningTransfer(Async, QStringLiteral("FetchFromURLtoFile:  Attempt to open an Async transfer while one is "
                                               "still in progress.  Blocking until complete!"));
  CurrentURL = url;
  CurrentPath = GetPathFromURL(url);
  CurrentHost = GetHostFromURL(url);
  if (DestFilename.isEmpty())
    DestFilename = CurrentPath.isEmpty() ? DefaultFileName : CleanFileNameFromUrl(CurrentPath);
  const QString lastSegment = FileNameFromURL(url);
  if (DestFilename.endsWith(QLatin1String("*.*"))) {
    DestFilename.chop(3);
    DestFilename += lastSegment;
  } else if (DestFilename.endsWith(u'*')) {
    DestFilename.chop(1);
    DestFilename += lastSegment;
  }
  if (Async) {
    if (AsyncMode == 0) AsyncMode = 2;
    AsyncFileName = DestFilename;
  }
  IsAsync = Async;
  BeginTransfer(true, DestFilename);
  ConnectToURL(url);
  if (Async) {
    AsyncFileDone = false;
    AsyncFileTimer.start();
    return DestFilename;
  }
  PumpUntilDone();
  FetchFromURLtoFile_Part2(DestFilename);
  return DestFilename;
}

QString ORVWebTool::FetchFromURLtoFile_Part2(const QString& DestFilename) {
  try {
    // A transfer that failed, was cut short or was refused by the server
    // leaves no file behind, not even an older one of the same name, so
    // that nothing later takes it for the download.
    transfer_.AddDeferredErrors();
    // Only the peer's orderly end of a reply that is whole makes the file.
    bool whole = !transferAbandoned_ && !transfer_.Failed() && ErrorsCount() == 0;
    if (whole && !transfer_.HeadFound()) {
      AddErrorMessage(QStringLiteral("Hit End of DataRecieved log when trying to remove HTTP Header"));
      whole = false;
    }
    whole = whole && transfer_.CheckNotCutShort() && transfer_.CommitFile();
    if (!whole) {
      transfer_.Discard();
      RemoveExactFile(DestFilename);
    }
  } catch (...) {
    AddErrorMessage(QStringLiteral("Unspecifed Error in FetchFromURLtoFile_Part2"));
  }
  return DestFilename;
}

void ORVWebTool::FetchFromURLtoString(const QString& url, QString& Dest, bool Async, bool RemoveORVHeaders) {
  WaitForRunningTransfer(Async, QStringLiteral("FetchFromURLtoString:  Attempt to open an Async transfer while one "
                                               "is still in progress.  Blocking until complete!"));
  IsAsync = Async;
  BeginTransfer(false, QString());
  ConnectToURL(url);
  if (Async) {
    AsyncStringResult.clear();
    if (AsyncMode == 0) AsyncMode = 1;
    AsyncStringTimer.start();
    return;
  }
  PumpUntilDone();
  TakeTextReply(RemoveORVHeaders);
  Dest = GetAllRecievedData();
}

void ORVWebTool::TakeTextReply(bool RemoveORVHeaders) {
  if (transfer_.FinishText(dataIn_.Entries())) RemoveHTTPHeader(RemoveORVHeaders);
}

void ORVWebTool::OnAsyncFileTimer() {
  if (!done()) return;
  // Stopped first because WaitForRunningTransfer takes an inactive timer as the sign that the
  // received data has been claimed.
  AsyncFileTimer.stop();
  FetchFromURLtoFile_Part2(AsyncFileName);
  AsyncFileDone = true;
}

void ORVWebTool::OnAsyncStringTimer() {
  if (!done()) return;
  AsyncStringTimer.stop();
  TakeTextReply(false);
  AsyncStringResult = GetAllRecievedData();
  AsyncStringDone = true;
}

// ---- queries ------------------------------------------------------------------

QString ORVWebTool::FormatPerlString(const QString& PerlProgramURL, const QStringList& Params) const {
  return ServerQuery::FormatPerlString(PerlProgramURL, Params);
}

void ORVWebTool::QueryPerl(const QString& url, const QStringList& Params) {
  QString payload;
  FetchFromURLtoString(FormatPerlString(url, Params), payload, false, true);
  // The fetch does not touch these lines, so the previous results stay readable until the new
  // payload has arrived.
  perlResults_.Wipe();
  for (const QString& line : ServerReply::SplitIntoLines(payload)) perlResults_.Append(line, ElapsedSeconds);
}

QString ORVWebTool::QueryPerlToString(QString& Dest, const QString& url, const QStringList& Params) {
  FetchFromURLtoString(FormatPerlString(url, Params), Dest, false, true);
  return Dest;
}

QString ORVWebTool::PerlResult(qint32 index) const {
  // Counts from 0, unlike ErrorMessage, LogEntry and RecievedData, and gives an empty string
  // outside the range.
  if (index < 0 || index >= perlResults_.Count()) return QString();
  return perlResults_.At(index);
}

// ---- reachability ----------------------------------------------------------

bool ORVWebTool::CheckIfConnectedToInternet(float&& TimeoutInSeconds) {
  return CheckIfConnectedToInternet(TimeoutInSeconds);
}

bool ORVWebTool::CheckIfConnectedToInternet(float& TimeoutInSeconds) {
  if (Connected()) return true;
  if (TimeoutInSeconds < 6.0f) TimeoutInSeconds = 6.0f;
  if (Socket->LocalIP().isEmpty()) return false;
  BeginTransfer(false, QString());
  if (!ConnectToURL(QStringLiteral("http://") + InstallationSettings::GetServerHost() +
                    QStringLiteral("/vktpatch/ConnectTest.txt")))
    return false;
  const int start = QTime::currentTime().msecsSinceStartOfDay();
  while (!Connected()) {
    Wait::PumpOnce();
    const int now = QTime::currentTime().msecsSinceStartOfDay();
    // A clock earlier than the start means midnight has passed.
    if (now - start > static_cast<double>(TimeoutInSeconds) * 1000.0 || now < start) {
      CloseConnection();
      return false;
    }
  }
  CloseConnection();
  return true;
}

// ---- byte counter, rate and time-out ---------------------------------------

void ORVWebTool::ResetBytesRecievedCounter() {
  bytesRecieved_ = 0;
  // Reset together with the counter, or the next rate tick would see a negative number of bytes.
  BytesAtLastRateTick = 0;
}

void ORVWebTool::SetTickCountForTesting(std::function<qint32()> tickCount) { tickCount_ = std::move(tickCount); }

qint32 ORVWebTool::TickCount() const {
  if (tickCount_) return tickCount_();
  // Milliseconds since the system started, wrapping like a 32-bit counter.
  QElapsedTimer now;
  now.start();
  return static_cast<qint32>(static_cast<quint32>(now.msecsSinceReference()));
}

void ORVWebTool::OnDownloadSpeedEstTimer() {
  const qint32 now = TickCount();
  if (LastRateTickCount != 0 && now != LastRateTickCount) {
    const qint64 bytes = bytesRecieved_ - BytesAtLastRateTick;
    const float sample =
        (static_cast<float>(bytes) / 1000.0f) / (static_cast<float>(now - LastRateTickCount) / 1000.0f);
    if (dataRate_ == 0.0f)
      dataRate_ = sample;
    else
      dataRate_ = dataRate_ * 0.95f + sample * 0.05f;
  }
  LastRateTickCount = now;
  BytesAtLastRateTick = bytesRecieved_;
}

void ORVWebTool::OnTimeoutTimer() {
  // The clock counts ticks, not wall time.
  ElapsedSeconds = static_cast<float>(static_cast<double>(ElapsedSeconds) + TimeoutTimer.interval() / 1000.0);
  if (status_ == StatusIdle || status_ == StatusFinished) return;
  if (transfer_.GiveUpSlow()) {
    status_ = StatusIdle;
    return;
  }
  if (logEntries_.Disabled) return;
  const float silence = ElapsedSeconds - logEntries_.LastUpdateTime;
  if (Vb::RoundHalfEven(silence) > timeoutSeconds_) {
    AddErrorMessage(QStringLiteral("Timeout! waited for ") + QString::number(timeoutSeconds_) +
                    QStringLiteral(" seconds  with no data"));
    AddLogEntry(QStringLiteral("Timeout! Closing connection"));
    CloseConnection();
    status_ = StatusIdle;
  }
}
