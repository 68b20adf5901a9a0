// The loopback stand-in for the maker's web server.
#include "support/TestServer.h"

#include <sys/socket.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "platform/Wait.h"

namespace {
// Pump queues no further piece while this much is unsent, so a large file is not read into memory
// whole; bytesWritten resumes it.
constexpr qint64 WriteAhead = 4 * 1024 * 1024;
constexpr int DefaultChunk = 256 * 1024;
// How long a close waits for the rest of a request's trailing bytes.
constexpr int TrailingWaitMs = 200;

QByteArray ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

qsizetype HeaderLength(const QByteArray& reply) {
  // The empty line belongs to the header. A reply without one counts as all header, with an empty
  // body.
  const qsizetype end = reply.indexOf("\r\n\r\n");
  return end < 0 ? reply.size() : end + 4;
}

// The reply with its body changed by the behaviour's edits of lines, and
// Content-Length told the new size.
QByteArray EditedBody(const QByteArray& reply, const TestServerBehaviour& how) {
  if (!how.DropLastEndLine && how.InsertLine.isEmpty()) return reply;
  const qsizetype headerLength = HeaderLength(reply);
  QByteArray header = reply.left(headerLength);
  QByteArray body = reply.mid(headerLength);
  if (how.DropLastEndLine) {
    // In "BEGIN A\nEND A\nEND B\n" the match is the newline at 13, so at is 14 and "END B\n" goes.
    // The second test covers a body whose sole END line is its first; -1 leaves the body alone.
    const qsizetype newline = body.lastIndexOf("\nEND ");
    const qsizetype at = newline >= 0 ? newline + 1 : (body.startsWith("END ") ? 0 : -1);
    if (at >= 0) {
      const qsizetype lineEnd = body.indexOf('\n', at);
      body.remove(at, lineEnd < 0 ? body.size() - at : lineEnd + 1 - at);
    }
  }
  if (!how.InsertLine.isEmpty()) {
    // The new line goes below the first BEGIN line, or below the first line if there is no BEGIN.
    // The search starts at begin + 1 to step over the newline that was matched in front of BEGIN.
    // A body without a further newline gets the line at its end.
    const qsizetype begin = body.startsWith("BEGIN ") ? 0 : body.indexOf("\nBEGIN ");
    const qsizetype lineEnd = body.indexOf('\n', begin < 0 ? 0 : begin + 1);
    const qsizetype at = lineEnd < 0 ? body.size() : lineEnd + 1;
    body.insert(at, how.InsertLine + "\r\n");
  }
  const qsizetype length = header.indexOf("\r\nContent-Length: ");
  if (length >= 0) {
    // 18 is the length of the searched text, CR LF included, so the value starts right behind it.
    const qsizetype valueStart = length + 18;
    const qsizetype valueEnd = header.indexOf("\r\n", valueStart);
    header.replace(valueStart, valueEnd - valueStart, QByteArray::number(body.size()));
  }
  return header + body;
}

// The header with the behaviour's edits of its lines.
QByteArray EditedHeader(const QByteArray& reply, const TestServerBehaviour& how) {
  if (!how.NoContentLength && how.ContentLengthText.isEmpty() && how.ExtraHeaderLines.isEmpty()) return reply;
  const qsizetype headerLength = HeaderLength(reply);
  QByteArray header = reply.left(headerLength);
  const QByteArray body = reply.mid(headerLength);
  const qsizetype length = header.indexOf("\r\nContent-Length: ");
  if (length >= 0) {
    const qsizetype valueStart = length + 18;
    const qsizetype valueEnd = header.indexOf("\r\n", valueStart);
    // Removal runs from the CR LF before the field up to the one after it, so the neighbouring
    // lines stay whole. It takes precedence over ContentLengthText.
    if (how.NoContentLength)
      header.remove(length, valueEnd - length);
    else if (!how.ContentLengthText.isEmpty())
      header.replace(valueStart, valueEnd - valueStart, how.ContentLengthText);
  }
  // Inserted directly below the status line, so the text must bring a CR LF for each of its lines.
  if (!how.ExtraHeaderLines.isEmpty()) header.insert(header.indexOf("\r\n") + 2, how.ExtraHeaderLines);
  return header + body;
}

// The request is complete once its header has ended and whatever follows
// the header (the client's trailing blanks) ends with CR LF.
bool RequestSettled(const QByteArray& request) {
  const qsizetype end = request.indexOf("\r\n\r\n");
  if (end < 0) return false;
  // Two trailing blanks alone leave the request open; the same blanks followed by CR LF settle it.
  const qsizetype tail = request.size() - (end + 4);
  return tail == 0 || request.endsWith("\r\n");
}
}  // namespace

// State of one client from accept to Forget, which frees it. Timers and signal handlers hold plain
// pointers to it, so a timer must ask Alive first.
struct TestServer::Connection {
  quint64 Id = 0;
  QTcpSocket* Socket = nullptr;
  // Position in requests_, or -1 until the first byte arrives; a client that sends nothing leaves
  // no request behind.
  qsizetype RequestIndex = -1;
  // Set when the reply is chosen, which happens once per connection and may come before Settled.
  bool HeaderDone = false;
  bool Settled = false;
  bool Replying = false;
  // No more will be queued; the connection closes once the socket has sent what it holds.
  bool Finishing = false;
  bool WaitedForTrailing = false;
  Route Reply;
  // Offset into Reply.Raw alone, whereas TotalSent also counts file and added bytes and is what a
  // cut is measured against.
  qint64 RawSent = 0;
  qint64 TotalSent = 0;
  bool ExtraSent = false;
  QFile* File = nullptr;
};

TestServer::TestServer(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, &TestServer::OnNewConnection);
}

TestServer::~TestServer() {
  for (Connection* c : connections_) {
    // Disconnected first, because abort would otherwise signal Forget, which removes entries from
    // the list being walked.
    c->Socket->disconnect(this);
    c->Socket->abort();
    delete c->File;
    delete c->Socket;
    delete c;
  }
  connections_.clear();
}

bool TestServer::Listen(quint16 port) {
  refuseAtConnection_ = -1;
  if (server_.isListening()) server_.close();
  if (!server_.listen(QHostAddress::LocalHost, port)) return false;
  // Kept after the listener closes, so a test can pass Port() to Listen and come back on the same
  // port.
  port_ = server_.serverPort();
  return true;
}

quint16 TestServer::Port() const { return port_; }

void TestServer::RefuseConnectionsFrom(qsizetype n) {
  // n counts from now. After 5 connections, n = 3 gives 8: the 6th and 7th are accepted and the
  // listener closes after the 7th. With n = 1 it closes at once.
  refuseAtConnection_ = connectionCount_ + qMax<qsizetype>(n, 1);
  if (connectionCount_ + 1 >= refuseAtConnection_) server_.close();
}

QByteArray TestServer::Garbage(qint64 size) {
  QByteArray noise(size, Qt::Uninitialized);
  // A fixed start value makes the noise the same on each call, so a failing test can be repeated.
  quint64 state = 0x9E3779B97F4A7C15ULL;
  for (qint64 i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    char byte = static_cast<char>(state >> 56);
    // No wrapper tag, and no empty line that would end a header.
    if (byte == '<') byte = '{';
    // Changing the second CR of a CR LF CR run prevents the CR LF CR LF that ends a header.
    if (byte == '\r' && i >= 2 && noise[i - 2] == '\r' && noise[i - 1] == '\n') byte = 'x';
    noise[i] = byte;
  }
  // Nor a status line: noise that begins like a reply is a reply.
  if (noise.startsWith("HTTP")) noise[0] = 'h';
  return noise;
}

void TestServer::SetFixtureFolder(const QString& folder) { fixtureFolder_ = folder; }

void TestServer::SetReply(const QString& path, const QByteArray& rawReply, std::optional<Behaviour> behaviour) {
  // Whether a behaviour was given is stored separately, so a route without one takes the default
  // in force when the request comes, not the one at registration.
  routes_.insert(path, Route{rawReply, QString(), behaviour.value_or(Behaviour()), behaviour.has_value()});
}

void TestServer::SetBody(const QString& path, const QByteArray& body, int status, std::optional<Behaviour> behaviour) {
  SetReply(path, HttpReply(status, body), behaviour);
}

void TestServer::SetFile(const QString& path, const QString& localFile, std::optional<Behaviour> behaviour) {
  // The size is taken now but the content is read when the reply is sent, so the file must keep
  // its size until then.
  const QByteArray header = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                            QByteArray::number(QFileInfo(localFile).size()) + "\r\n\r\n";
  routes_.insert(path, Route{header, localFile, behaviour.value_or(Behaviour()), behaviour.has_value()});
}

void TestServer::ClearRoutes() { routes_.clear(); }

QByteArray TestServer::HttpReply(int status, const QByteArray& body, const QByteArray& contentType) {
  return "HTTP/1.0 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

bool TestServer::WaitForRequestCount(qsizetype count, int timeoutMs) {
  // Compares with the running total of settled requests, not with those arriving after the call.
  return Wait::PumpUntil([&] { return completeCount_ >= count; }, timeoutMs);
}

bool TestServer::HasHeldConnection() const { return held_ != nullptr; }

void TestServer::SendHeld(const QByteArray& bytes) {
  // Written straight to the socket, past Pump, so chunking, delays and cuts do not apply.
  if (held_) held_->Socket->write(bytes);
}

void TestServer::CloseHeld() {
  if (!held_) return;
  Connection* c = held_;
  // Cleared before closing, so a second call does nothing.
  held_ = nullptr;
  c->Finishing = true;
  FinishWhenFlushed(c);
}

void TestServer::OnNewConnection() {
  // One signal can stand for several waiting connections.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    auto* c = new Connection;
    c->Id = ++nextId_;
    c->Socket = socket;
    connections_.append(c);
    ++connectionCount_;
    connect(socket, &QTcpSocket::readyRead, this, [this, c] { OnReadyRead(c); });
    // Without a chunk delay, each drained write refills the socket. With one, the timer alone sets
    // the pace, since pumping here as well would defeat the delay.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
      if (c->Finishing)
        FinishWhenFlushed(c);
      else if (c->Replying && c->Reply.How.ChunkDelayMs == 0)
        Pump(c);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, c] { Forget(c); });
    if (refuseAtConnection_ > 0 && connectionCount_ + 1 >= refuseAtConnection_) {
      server_.close();
      return;
    }
  }
}

// Also called just before closing, to collect late bytes; finding none is normal there.
void TestServer::OnReadyRead(Connection* c) {
  const QByteArray data = c->Socket->readAll();
  if (data.isEmpty()) return;
  if (c->RequestIndex < 0) {
    c->RequestIndex = requests_.size();
    requests_.append(QByteArray());
  }
  QByteArray& request = requests_[c->RequestIndex];
  request += data;
  if (!c->Settled && RequestSettled(request)) {
    c->Settled = true;
    ++completeCount_;
    if (!requestLogFile_.isEmpty()) {
      QFile log(requestLogFile_);
      if (log.open(QIODevice::Append)) log.write(request + "\n");
    }
    emit RequestComplete(request);
  }
  // The reply starts when the header ends, without waiting for trailing bytes. Those are still
  // added to the recorded request above.
  if (c->HeaderDone || !request.contains("\r\n\r\n")) return;
  c->HeaderDone = true;
  c->Reply = Resolve(request);
  Behaviour& how = c->Reply.How;
  // Noise replaces header, body and file alike, so neither kind of edit is applied to it.
  if (how.GarbageBytes > 0) {
    c->Reply.Raw = Garbage(how.GarbageBytes);
    c->Reply.File.clear();
  } else if (c->Reply.File.isEmpty()) {
    c->Reply.Raw = EditedBody(c->Reply.Raw, how);
  }
  // Comes after the body edits, which correct Content-Length, so that a deliberately false length
  // has the last word.
  if (how.GarbageBytes == 0) c->Reply.Raw = EditedHeader(c->Reply.Raw, how);
  // Worked out on the edited reply: with a header of 80 bytes and a body of 1000, CutMidBody cuts
  // after 580 and CloseAfterHeader after 80. A file's size is added because Raw then holds just
  // its header.
  if (how.CloseAfterHeader || how.CutMidBody) {
    const qint64 headerLength = HeaderLength(c->Reply.Raw);
    const qint64 bodyLength =
        c->Reply.Raw.size() - headerLength + (c->Reply.File.isEmpty() ? 0 : QFileInfo(c->Reply.File).size());
    how.CutAfterBytes = how.CloseAfterHeader ? headerLength : headerLength + bodyLength / 2;
  }
  // The connection stays open unanswered until the client leaves or the server object goes.
  // Silence outranks holding, early closing and delay.
  if (how.Silent) return;
  if (how.Held) {
    held_ = c;
    return;
  }
  if (how.CloseEarly) {
    c->Finishing = true;
    FinishWhenFlushed(c);
    return;
  }
  if (how.DelayMs > 0) {
    // The client may be gone when the timer fires, so the id is captured by value for Alive to
    // compare.
    QTimer::singleShot(how.DelayMs, this, [this, c, id = c->Id] {
      if (Alive(c, id)) StartReply(c);
    });
    return;
  }
  StartReply(c);
}

void TestServer::StartReply(Connection* c) {
  c->Replying = true;
  if (!c->Reply.File.isEmpty()) {
    c->File = new QFile(c->Reply.File);
    // If the file cannot be opened, File stays null and Pump sends the header without its content.
    if (!c->File->open(QIODevice::ReadOnly)) {
      delete c->File;
      c->File = nullptr;
    }
  }
  Pump(c);
}

void TestServer::Pump(Connection* c) {
  if (!c->Replying || c->Finishing) return;
  const Behaviour& how = c->Reply.How;
  // A cut of 0 ends the reply before its first byte; a negative value means no cut.
  const qint64 limit = how.CutAfterBytes >= 0 ? how.CutAfterBytes : std::numeric_limits<qint64>::max();
  const qint64 chunk = how.ChunkBytes > 0 ? how.ChunkBytes : DefaultChunk;
  while (c->Socket->bytesToWrite() < WriteAhead) {
    // With chunks of 1000, a cut at 2500 and 2000 sent, room is 500, then 0, which leaves the
    // piece empty and ends the reply. The sources below follow in order: raw bytes, file, extra
    // body, endless filler.
    const qint64 room = qMin(chunk, limit - c->TotalSent);
    QByteArray piece;
    if (room > 0 && c->RawSent < c->Reply.Raw.size()) {
      piece = c->Reply.Raw.mid(c->RawSent, room);
      c->RawSent += piece.size();
    } else if (room > 0 && c->File && !c->File->atEnd()) {
      piece = c->File->read(room);
    }
    // Sent once, as a single piece shortened to room. Content-Length does not count it, so the
    // client receives more than was announced.
    if (piece.isEmpty() && room > 0 && !c->ExtraSent && !how.ExtraBody.isEmpty()) {
      c->ExtraSent = true;
      piece = how.ExtraBody.left(room);
    }
    if (piece.isEmpty() && room > 0 && how.EndlessBody) piece = QByteArray(qMin<qint64>(room, 64 * 1024), 'E');
    if (piece.isEmpty()) {
      c->Replying = false;
      c->Finishing = true;
      FinishWhenFlushed(c);
      return;
    }
    c->Socket->write(piece);
    c->TotalSent += piece.size();
    // One piece per timer tick; the next call continues from RawSent, TotalSent and the file's
    // position.
    if (how.ChunkDelayMs > 0) {
      QTimer::singleShot(how.ChunkDelayMs, this, [this, c, id = c->Id] {
        if (Alive(c, id)) Pump(c);
      });
      return;
    }
  }
}

void TestServer::FinishWhenFlushed(Connection* c) {
  if (c->Socket->bytesToWrite() > 0) return;  // bytesWritten calls again
  // Closing a socket with unread input can send a reset that costs the client the end of the
  // reply, so the input is drained first.
  OnReadyRead(c);
  const bool settled = c->RequestIndex >= 0 && RequestSettled(requests_[c->RequestIndex]);
  // An unfinished request gets one wait of TrailingWaitMs for its last bytes, and then the
  // connection closes regardless.
  if (!settled && !c->WaitedForTrailing) {
    c->WaitedForTrailing = true;
    QTimer::singleShot(TrailingWaitMs, this, [this, c, id = c->Id] {
      if (Alive(c, id)) CloseConnection(c);
    });
    return;
  }
  CloseConnection(c);
}

void TestServer::CloseConnection(Connection* c) {
  OnReadyRead(c);
  if (c->Reply.How.ResetAtCut) {
    // No lingering: the close sends a reset in place of the orderly end.
    const linger now{1, 0};
    ::setsockopt(static_cast<int>(c->Socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    c->Socket->abort();
    // abort may already have run Forget through the disconnected signal. This call then finds c
    // missing from the list and returns without touching it.
    Forget(c);
    return;
  }
  c->Socket->disconnectFromHost();
}

// The list is searched first because c may already be freed and must not be read. The id then
// tells apart a newer connection that was given the same address.
bool TestServer::Alive(Connection* c, quint64 id) const { return connections_.contains(c) && c->Id == id; }

void TestServer::Forget(Connection* c) {
  if (!connections_.removeOne(c)) return;
  if (held_ == c) held_ = nullptr;
  delete c->File;
  // Disconnecting keeps later socket signals from reaching handlers that captured c. The socket
  // itself is deleted later, since this can run inside one of its own signals.
  c->Socket->disconnect(this);
  c->Socket->deleteLater();
  delete c;
}

TestServer::Route TestServer::Resolve(const QByteArray& request) const {
  // "GET /a?x=1&y=2 HTTP/1.0" gives the path "/a" and the parameters "x=1" and "y=2". A line
  // without a second word gives an empty path.
  const QByteArray firstLine = request.left(request.indexOf("\r\n"));
  const QList<QByteArray> parts = firstLine.split(' ');
  const QString target = QString::fromLatin1(parts.value(1));
  const qsizetype question = target.indexOf(u'?');
  const QString path = question < 0 ? target : target.left(question);
  const QStringList params = question < 0 ? QStringList() : target.mid(question + 1).split(u'&');

  // The route that names the most of the request's parameters, then the
  // route of the plain path.
  const Route* best = nullptr;
  // Starting at -1 lets a plain path, which names 0 parameters, match at all.
  qsizetype bestNamed = -1;
  for (auto it = routes_.constBegin(); it != routes_.constEnd(); ++it) {
    const QString& key = it.key();
    const qsizetype keyQuestion = key.indexOf(u'?');
    if ((keyQuestion < 0 ? key : key.left(keyQuestion)) != path) continue;
    const QStringList named = keyQuestion < 0 ? QStringList() : key.mid(keyQuestion + 1).split(u'&');
    // Parameters are compared as whole name=value texts, without decoding and in whatever order.
    // For a request with x=1&y=2, a route naming both beats one naming x=1, and a route naming x=3
    // is skipped.
    if (!std::all_of(named.begin(), named.end(), [&](const QString& p) { return params.contains(p); })) continue;
    if (named.size() > bestNamed) {
      best = &it.value();
      bestNamed = named.size();
    }
  }
  if (best) {
    // A copy, since OnReadyRead edits the reply and its behaviour for this one connection.
    Route route = *best;
    if (!route.HasBehaviour) route.How = defaultBehaviour_;
    return route;
  }

  Route route;
  route.How = defaultBehaviour_;
  if (!fixtureFolder_.isEmpty() && !path.contains(QLatin1String(".."))) {
    // The leading slash is dropped because QDir::filePath returns an absolute path unchanged,
    // without the folder.
    const QString base = QDir(fixtureFolder_).filePath(path.mid(1));
    QString found;
    // The request's own order decides: the first parameter with a fixture file wins, before the
    // plain file is considered.
    for (const QString& param : params) {
      if (QFileInfo(base + u'@' + param).isFile()) {
        found = base + u'@' + param;
        break;
      }
    }
    if (found.isEmpty() && QFileInfo(base).isFile()) found = base;
    if (!found.isEmpty()) {
      if (path.startsWith(QLatin1String("/cgi-bin/"))) {
        QFile file(found);
        file.open(QIODevice::ReadOnly);
        QByteArray body = file.readAll();
        // Fixtures written with plain newlines go out with CR LF. A file that already contains a
        // CR is sent as it is, so its line ends are not doubled.
        if (!body.contains('\r')) body.replace("\n", "\r\n");
        route.Raw = HttpReply(200, body);
      } else {
        route.Raw = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                    QByteArray::number(QFileInfo(found).size()) + "\r\n\r\n";
        route.File = found;
      }
      return route;
    }
  }
  // The default behaviour set above applies to this reply too, so delays and cuts also work on
  // unknown paths.
  route.Raw = HttpReply(404, "<html><body><h1>404 Not Found</h1></body></html>", "text/html");
  return route;
}
