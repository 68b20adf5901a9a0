// The TCP client socket control the web client is built on: an asynchronous
// connect to a host and port, sending text as single-byte characters,
// reading every pending byte, closing, a numeric state where 0 means closed,
// and the events Connect, DataArrival, Close and Error. It sits on
// QTcpSocket and keeps the control's own event rules: Close comes only when
// the peer ends the connection, after every byte it sent has been offered
// through DataArrival, and never when we close the socket ourselves.
#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>

class WinsockControl : public QObject {
  Q_OBJECT

 public:
  // The control's state numbers; callers only rely on 0 meaning closed.
  enum StateCode : qint32 {
    sckClosed = 0,
    sckOpen = 1,
    sckListening = 2,
    sckConnectionPending = 3,
    sckResolvingHost = 4,
    sckHostResolved = 5,
    sckConnecting = 6,
    sckConnected = 7,
    sckClosing = 8,
    sckError = 9,
  };

  explicit WinsockControl(QObject* parent = nullptr);
  ~WinsockControl() override;

  QString RemoteHost() const { return remoteHost_; }
  void SetRemoteHost(const QString& host) { remoteHost_ = host; }
  qint32 RemotePort() const { return remotePort_; }
  void SetRemotePort(qint32 port) { remotePort_ = port; }

  // The installation's own server may listen on another port than the web's
  // 80 (tests and the demo run it on a loopback port): a connection to that
  // host asked for port 80 goes to ServerPort instead. Every other host gets
  // the port it was asked for.
  void SetServerEndpoint(const QString& serverHost, quint16 serverPort);

  // Starts the asynchronous connect to RemoteHost and RemotePort; the
  // outcome arrives as ConnectEvent or Error.
  void Connect();
  // Each character becomes one byte of the ANSI code page.
  void SendData(const QString& text);
  // Every byte received and not read yet.
  QByteArray GetData();
  // Ends the connection at once; raises no Close event.
  void Close();

  qint32 State() const;
  // First IPv4 address of an interface that is up, a non-loopback one
  // first; 127.0.0.1 when only loopback is up; empty without any network.
  QString LocalIP() const;
  // The peer's address as text, empty when not connected.
  QString RemoteHostIP() const;
  // The port the connection actually reaches.
  qint32 ConnectedPort() const;
  // The operating system's socket number; -1 while there is none.
  qint64 SocketHandle() const;

 signals:
  void ConnectEvent();
  void DataArrival(qint32 bytesTotal);
  void CloseEvent();
  void Error(qint32 number, const QString& description);

 private:
  void OnConnected();
  void OnReadyRead();
  void OnDisconnected();
  void OnErrorOccurred(QAbstractSocket::SocketError error);
  // Offers what is buffered through DataArrival until the handlers stop
  // taking bytes.
  void DeliverPending();

  QTcpSocket socket_;
  QString remoteHost_;
  qint32 remotePort_ = 0;
  QString serverHost_;
  quint16 serverPort_ = 80;
  bool wasConnected_ = false;
  bool closingOurselves_ = false;
};
