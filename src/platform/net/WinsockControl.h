// The TCP client socket control the web client is built on: an asynchronous
// connect to a host and port, sending text as single-byte characters,
// reading every pending byte, closing, a numeric state where 0 means closed,
// and the events Connect, DataArrival, Close and Error. It sits directly on
// a non-blocking socket of the operating system so that the control's own
// event rules hold: Close comes only when the peer ends the connection in
// order, after every byte it sent has been offered through DataArrival, and
// never when we close the socket ourselves; a connection the peer resets is
// an Error (10054), never a Close, so a cut reply cannot pass for a whole one.
// At most one read window of bytes is held at a time: the next is read only
// once the handler has taken the last.
#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QHostInfo;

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

  // The most bytes one DataArrival offers.
  static constexpr qint64 ReadWindowBytes = 256 * 1024;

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
  qint64 SocketHandle() const { return fd_; }

 signals:
  void ConnectEvent();
  void DataArrival(qint32 bytesTotal);
  void CloseEvent();
  void Error(qint32 number, const QString& description);

 private:
  enum class Phase { Closed, Resolving, Connecting, Connected };

  void OnLookedUp(const QHostInfo& info);
  void TryNextAddress();
  void OnWritable();
  void OnReadable();
  void SendPending();
  // Closes the socket and reports the error; the state reads closed.
  void Fail(qint32 number, const QString& description);
  void CloseDescriptor();

  QString remoteHost_;
  qint32 remotePort_ = 0;
  QString serverHost_;
  quint16 serverPort_ = 80;

  Phase phase_ = Phase::Closed;
  int fd_ = -1;
  // Deleted later: a handler may close the socket from inside their signal.
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  // Each connect has its own number, so a late answer of a name lookup for
  // an earlier connect is recognised and dropped.
  quint64 attempt_ = 0;
  QList<QHostAddress> addresses_;
  qsizetype nextAddress_ = 0;
  quint16 port_ = 0;
  int lastConnectErrno_ = 0;
  QHostAddress peer_;
  quint16 peerPort_ = 0;
  QByteArray outgoing_;
  QByteArray pending_;
};
