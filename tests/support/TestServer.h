// A small HTTP/1.0 server on a loopback port that stands in for the maker's
// web server in the integration tests, the benchmark and the demo. It
// answers the server scripts and files from fixture files (or replies a
// test sets), records every request byte for byte, and can misbehave on
// purpose: wait before answering, cut a reply short (after its header or
// in the middle of its body), close without an answer, stay silent, send
// noise instead of a reply, leave a block unfinished, carry a huge line,
// refuse connections, or hand the connection to the test, which then sends
// what it wants when it wants. Before it closes a connection it reads what
// the client still sent (the web client follows its request with trailing
// blanks), so the close never turns into a reset that loses the reply.
//
// It runs on the thread that creates it; a client on the same thread works
// because every waiting loop of the client pumps events.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <optional>

class QTcpSocket;
class QFile;

// How the server treats one request.
struct TestServerBehaviour {
  int DelayMs = 0;                // wait before the reply starts
  qint64 CutAfterBytes = -1;      // close after this many bytes of the reply (header included)
  bool CloseEarly = false;        // close after the request, without a reply
  bool Silent = false;            // keep the connection open and never answer
  bool Held = false;              // the test answers through SendHeld / CloseHeld
  int ChunkBytes = 0;             // > 0: the reply goes out in pieces of this size ...
  int ChunkDelayMs = 0;           // ... this many milliseconds apart
  bool CloseAfterHeader = false;  // close once the header and its empty line are out
  bool CutMidBody = false;        // close once the header and half the body are out
  // > 0: instead of the reply, this many bytes of noise that hold no empty
  // line, no "<" (so no wrapper tag) and no status line, then close.
  qint64 GarbageBytes = 0;
  // The body without its last line that begins with "END " (a block left
  // unfinished); Content-Length follows the change.
  bool DropLastEndLine = false;
  // Not empty: one more line in the body, right after its first line that
  // begins with "BEGIN ", else after its first line; Content-Length follows.
  QByteArray InsertLine{};
  // Where the reply is cut (CloseEarly, CloseAfterHeader, CutMidBody,
  // CutAfterBytes) the connection is reset instead of closed in order.
  bool ResetAtCut = false;
  // After the reply, body bytes without end.
  bool EndlessBody = false;
  // Header edits: no Content-Length line; a Content-Length value sent as
  // this text; lines (each ending in CR LF) added after the status line.
  bool NoContentLength = false;
  QByteArray ContentLengthText{};
  QByteArray ExtraHeaderLines{};
  // Sent after the body, beyond what Content-Length names.
  QByteArray ExtraBody{};
};

class TestServer : public QObject {
  Q_OBJECT

 public:
  using Behaviour = TestServerBehaviour;

  explicit TestServer(QObject* parent = nullptr);
  ~TestServer() override;

  // 127.0.0.1; port 0 picks a free one.
  bool Listen(quint16 port = 0);
  quint16 Port() const;
  // From the n-th connection after this call on (1: at once) the server no
  // longer listens, so connecting is refused. Listen(Port()) ends it.
  void RefuseConnectionsFrom(qsizetype n);

  // Fixture files mirror the URL paths below this folder. A request for
  // /cgi-bin/x.pl?A=1&B=2 is answered from "x.pl@A=1" when that file
  // exists (the first parameter with a file wins), else from "x.pl". Files
  // below cgi-bin/ are text whose LF line ends go out as CR LF; other files
  // go out byte for byte. A path without a fixture gets a 404 page.
  void SetFixtureFolder(const QString& folder);
  // Routes set by a test win over fixtures; path is the part before "?".
  // A path may name parameters too, "/cgi-bin/x.pl?OP=GET&PC=VKT": that
  // route answers only requests that carry all of them, and the route that
  // names the most parameters wins over the plain path.
  void SetReply(const QString& path, const QByteArray& rawReply, std::optional<Behaviour> behaviour = std::nullopt);
  void SetBody(const QString& path, const QByteArray& body, int status = 200,
               std::optional<Behaviour> behaviour = std::nullopt);
  void SetFile(const QString& path, const QString& localFile, std::optional<Behaviour> behaviour = std::nullopt);
  void ClearRoutes();
  // Applies to fixtures and to routes set without a behaviour of their own.
  void SetDefaultBehaviour(const Behaviour& behaviour) { defaultBehaviour_ = behaviour; }

  // Every connection's received bytes, in the order the connections sent
  // their first byte.
  QList<QByteArray> Requests() const { return requests_; }
  qsizetype RequestCount() const { return requests_.size(); }
  qsizetype ConnectionCount() const { return connectionCount_; }
  // Pumps events until that many requests are complete (bounded).
  bool WaitForRequestCount(qsizetype count, int timeoutMs = 5000);
  void ClearRequests() { requests_.clear(); }

  // The connection of the last request that asked for a held reply.
  bool HasHeldConnection() const;
  void SendHeld(const QByteArray& bytes);
  // Closes the held connection once everything sent has gone out.
  void CloseHeld();

  // When set, every finished request is appended to this file.
  void SetRequestLogFile(const QString& path) { requestLogFile_ = path; }

  static QByteArray HttpReply(int status, const QByteArray& body,
                              const QByteArray& contentType = QByteArrayLiteral("text/plain"));
  // The noise of GarbageBytes: the same bytes for the same size.
  static QByteArray Garbage(qint64 size);

 signals:
  void RequestComplete(const QByteArray& request);

 private:
  struct Route {
    QByteArray Raw;  // the whole reply, or the header when File is set
    QString File;    // streamed after Raw
    Behaviour How;
    bool HasBehaviour = false;
  };
  struct Connection;

  void OnNewConnection();
  void OnReadyRead(Connection* c);
  void StartReply(Connection* c);
  void Pump(Connection* c);
  void FinishWhenFlushed(Connection* c);
  void CloseConnection(Connection* c);
  Route Resolve(const QByteArray& request) const;
  void Forget(Connection* c);
  // A timer's connection may have gone (and its memory been reused) since.
  bool Alive(Connection* c, quint64 id) const;

  QTcpServer server_;
  QString fixtureFolder_;
  QHash<QString, Route> routes_;
  Behaviour defaultBehaviour_;
  QList<QByteArray> requests_;
  qsizetype connectionCount_ = 0;
  qsizetype completeCount_ = 0;
  QList<Connection*> connections_;
  Connection* held_ = nullptr;
  quint64 nextId_ = 0;
  QString requestLogFile_;
  quint16 port_ = 0;
  qsizetype refuseAtConnection_ = -1;  // counted like connectionCount_
};
