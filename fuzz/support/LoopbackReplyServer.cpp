// The loopback answering server of the web-client fuzz targets.
#include "support/LoopbackReplyServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "core/ConstantsModule.h"
#include "core/RegistryModule.h"

namespace {
constexpr int kMaxPieces = 16;
}

LoopbackReplyServer::LoopbackReplyServer() : server_(new QTcpServer) {}

// The timers and sockets are owned by the server, directly or through their socket, so they go
// with it.
LoopbackReplyServer::~LoopbackReplyServer() { delete server_; }

bool LoopbackReplyServer::Start() {
  // Port 0 lets the system pick a free port, so the number stored below is known only after
  // listening.
  if (!server_->listen(QHostAddress::LocalHost, 0)) return false;
  // The waits of the web client sleep until the next event or 10 ms; an
  // event on every turn keeps the fuzzer from sleeping at the end of each
  // transfer.
  auto* turn = new QTimer(server_);
  turn->setInterval(0);
  turn->start();
  // These values live in the machine hive, so Start has to run before SaveHives, or RestoreHives
  // would take them away again.
  const QString settings = ConstantsModule::MachineBaseKey + QStringLiteral("Settings\\");
  RegistryModule::StoreStringInRegistry(settings + QStringLiteral("ServerHost"), Variant(QStringLiteral("127.0.0.1")),
                                        true, false);
  RegistryModule::StoreStringInRegistry(settings + QStringLiteral("ServerPort"),
                                        Variant(QString::number(server_->serverPort())), true, false);

  QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      struct Exchange {
        QList<QByteArray> pieces;
        std::function<int()> taken;
        QByteArray request;
        int sent = 0;
        bool answering = false;
      };
      // The connection takes the prepared answer with it. Another connection without a new
      // AnswerNextWith finds an empty list and is closed unanswered.
      auto exchange = std::make_shared<Exchange>(Exchange{pieces_, taken_, {}, 0, false});
      pieces_.clear();
      taken_ = nullptr;
      // Polled on every turn of the event loop: the client records a piece
      // within the same loop that runs this server.
      auto* feeder = new QTimer(socket);
      feeder->setInterval(0);
      QObject::connect(feeder, &QTimer::timeout, socket, [socket, feeder, exchange] {
        // The first piece goes out at once; after the second, sent is 2 and the third waits until
        // taken() reaches 2.
        if (exchange->sent > 0 && exchange->taken && exchange->taken() < exchange->sent) return;
        if (exchange->sent >= exchange->pieces.size()) {
          feeder->stop();
          socket->disconnectFromHost();
          return;
        }
        socket->write(exchange->pieces[exchange->sent++]);
        socket->flush();
      });
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, feeder, exchange] {
        exchange->request += socket->readAll();
        // The request may arrive in several reads, so the blank line is sought in all bytes so
        // far. Later bytes do not restart the feeder.
        if (!exchange->answering && exchange->request.contains("\r\n\r\n")) {
          exchange->answering = true;
          feeder->start();
        }
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, feeder] {
        // Deletion is deferred, and until then a running feeder could still call taken(), whose
        // captured objects may be gone.
        feeder->stop();
        socket->deleteLater();
      });
    }
  });
  return true;
}

// There is one slot, so a second call before a connection replaces the first answer.
void LoopbackReplyServer::AnswerNextWith(const QList<QByteArray>& pieces, std::function<int()> taken) {
  pieces_ = pieces;
  taken_ = std::move(taken);
}

QList<QByteArray> LoopbackReplyServer::Split(const QByteArray& reply, unsigned pieceSize) {
  QList<QByteArray> pieces;
  // Without this, an empty reply with pieceSize 0 would divide by zero below.
  if (reply.isEmpty()) return pieces;
  qsizetype size = pieceSize == 0 ? reply.size() : static_cast<qsizetype>(pieceSize);
  // For 100 bytes in pieces of 5, 20 reaches the limit, so size becomes 100 / 16 + 1 = 7 and gives
  // 15 pieces.
  if (reply.size() / size >= kMaxPieces) size = reply.size() / kMaxPieces + 1;
  for (qsizetype at = 0; at < reply.size(); at += size) pieces.append(reply.mid(at, size));
  return pieces;
}
