// The socket control against the loopback test server: the event rules the
// web client relies on (Close only from the peer and only after every byte,
// nothing on our own close, refused connections as Error), the port of the
// installation's server host, and the local address.
#include <gtest/gtest.h>
#include <QRegularExpression>

#include "platform/Wait.h"
#include "platform/net/WinsockControl.h"
#include "support/TestServer.h"

namespace {

struct Recorder {
  explicit Recorder(WinsockControl& socket) : socket(socket) {
    QObject::connect(&socket, &WinsockControl::ConnectEvent, [this] { connects++; });
    QObject::connect(&socket, &WinsockControl::DataArrival, [this](qint32 n) {
      announced += n;
      received += this->socket.GetData();
    });
    QObject::connect(&socket, &WinsockControl::CloseEvent, [this] {
      closes++;
      bytesAtClose = received.size();
    });
    QObject::connect(&socket, &WinsockControl::Error, [this](qint32 number, const QString& text) {
      errors++;
      lastError = number;
      lastErrorText = text;
    });
  }
  WinsockControl& socket;
  int connects = 0, closes = 0, errors = 0;
  qint64 announced = 0;
  qsizetype bytesAtClose = -1;
  QByteArray received;
  qint32 lastError = 0;
  QString lastErrorText;
};

class WinsockControlTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Listen()); }
  // The test server is the installation's server host, asked for on 80.
  void Aim(WinsockControl& socket) {
    socket.SetServerEndpoint(QStringLiteral("127.0.0.1"), server.Port());
    socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
    socket.SetRemotePort(80);
  }
  TestServer server;
};

TEST_F(WinsockControlTest, PeerCloseComesAfterEveryByteOfALargeReply) {
  QByteArray body(3 * 1024 * 1024, '\0');
  for (qsizetype i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  server.SetBody(QStringLiteral("/big"), body);
  WinsockControl socket;
  Recorder rec(socket);
  Aim(socket);
  socket.Connect();
  ASSERT_TRUE(Wait::PumpUntil([&] { return rec.connects == 1; }, 5000));
  EXPECT_EQ(socket.State(), WinsockControl::sckConnected);
  EXPECT_EQ(socket.ConnectedPort(), server.Port());
  socket.SendData(QStringLiteral("GET /big HTTP/1.0\r\n\r\n"));
  ASSERT_TRUE(Wait::PumpUntil([&] { return rec.closes == 1; }, 10000));
  const QByteArray expected = TestServer::HttpReply(200, body);
  EXPECT_EQ(rec.bytesAtClose, expected.size());
  EXPECT_TRUE(rec.received == expected);
  EXPECT_EQ(rec.announced, expected.size());
  EXPECT_EQ(socket.State(), WinsockControl::sckClosed);
  EXPECT_EQ(rec.errors, 0);
}

TEST_F(WinsockControlTest, OurOwnCloseRaisesNoCloseEvent) {
  server.SetBody(QStringLiteral("/x"), "hello", 200, TestServer::Behaviour{.Silent = true});
  WinsockControl socket;
  Recorder rec(socket);
  Aim(socket);
  socket.Connect();
  ASSERT_TRUE(Wait::PumpUntil([&] { return rec.connects == 1; }, 5000));
  socket.SendData(QStringLiteral("GET /x HTTP/1.0\r\n\r\n"));
  ASSERT_TRUE(server.WaitForRequestCount(1));
  socket.Close();
  EXPECT_EQ(socket.State(), WinsockControl::sckClosed);
  // Give a stray event every chance to arrive.
  Wait::PumpUntil([] { return false; }, 200);
  EXPECT_EQ(rec.closes, 0);
  EXPECT_EQ(rec.errors, 0);
}

TEST_F(WinsockControlTest, RequestTextGoesOutAsAnsiBytes) {
  server.SetBody(QStringLiteral("/x"), "ok");
  WinsockControl socket;
  Recorder rec(socket);
  Aim(socket);
  socket.Connect();
  ASSERT_TRUE(Wait::PumpUntil([&] { return rec.connects == 1; }, 5000));
  socket.SendData(QStringLiteral("GET /x?q=\u00e9\u20ac HTTP/1.0\r\n\r\n"));
  ASSERT_TRUE(Wait::PumpUntil([&] { return rec.closes == 1; }, 5000));
  ASSERT_EQ(server.RequestCount(), 1);
  EXPECT_EQ(server.Requests()[0], QByteArray("GET /x?q=\xE9\x80 HTTP/1.0\r\n\r\n"));
}

TEST_F(WinsockControlTest, RefusedConnectionIsAnErrorAndReadsClosed) {
  quint16 port = 0;
  {
    // A port that was free a moment ago and that nobody listens on now.
    TestServer closed;
    ASSERT_TRUE(closed.Listen());
    port = closed.Port();
  }
  WinsockControl socket;
  Recorder rec(socket);
  socket.SetServerEndpoint(QStringLiteral("127.0.0.1"), port);
  socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
  socket.SetRemotePort(80);
  socket.Connect();
  ASSERT_TRUE(Wait::PumpUntil([&] { return rec.errors == 1; }, 5000));
  EXPECT_EQ(rec.lastError, 10061);
  EXPECT_FALSE(rec.lastErrorText.isEmpty());
  EXPECT_EQ(socket.State(), WinsockControl::sckClosed);
  EXPECT_EQ(rec.closes, 0);
}

TEST_F(WinsockControlTest, OtherHostsKeepThePortTheyAskFor) {
  server.SetBody(QStringLiteral("/x"), "ok");
  WinsockControl socket;
  Recorder rec(socket);
  // The server host is someone else: 127.0.0.1 is asked for on the test
  // server's own port and gets exactly that.
  socket.SetServerEndpoint(QStringLiteral("www.example.invalid"), 1);
  socket.SetRemoteHost(QStringLiteral("127.0.0.1"));
  socket.SetRemotePort(server.Port());
  socket.Connect();
  ASSERT_TRUE(Wait::PumpUntil([&] { return rec.connects == 1; }, 5000));
  EXPECT_EQ(socket.ConnectedPort(), server.Port());
  EXPECT_EQ(socket.RemoteHostIP(), QStringLiteral("127.0.0.1"));
  EXPECT_GE(socket.SocketHandle(), 0);
  socket.Close();
  EXPECT_EQ(socket.SocketHandle(), -1);
}

TEST(WinsockControlLocalIP, IsAnIPv4AddressOfAnInterfaceThatIsUp) {
  WinsockControl socket;
  // Every test machine has at least loopback up.
  const QString ip = socket.LocalIP();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(ip).hasMatch())
      << ip.toStdString();
}

}  // namespace
