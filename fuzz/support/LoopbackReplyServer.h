// A server on the loopback interface that answers the web client with the
// bytes a fuzz input makes up. The reply goes out in pieces, each sent only
// once the client has recorded the one before as a received piece of its
// own, so that the pieces the client works on are exactly the input's (a
// marker split between two pieces included). The server names itself the
// installation's server host and port in the prefix's machine hive.
#pragma once
#include <QByteArray>
#include <QList>
#include <functional>

class QTcpServer;

class LoopbackReplyServer {
 public:
  LoopbackReplyServer();
  ~LoopbackReplyServer();

  // Listens on 127.0.0.1 and stores Settings\ServerHost and ServerPort.
  bool Start();

  // The next connection gets these pieces, then the server closes it (an
  // empty list: closes right after the request). taken() tells how many
  // pieces the client has recorded so far.
  void AnswerNextWith(const QList<QByteArray>& pieces, std::function<int()> taken);

  // The reply split the way an input's first byte asks: 0 one piece, n
  // pieces of n bytes each, but never more than 16 pieces (each costs a turn
  // of the event loop on both sides).
  static QList<QByteArray> Split(const QByteArray& reply, unsigned pieceSize);

 private:
  QTcpServer* server_;
  QList<QByteArray> pieces_;
  std::function<int()> taken_;
};
