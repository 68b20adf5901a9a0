// QTcpSocket behind the socket control's members and events. Qt reports a
// normal end of the peer as an error and emits "disconnected" also for our
// own close; both are filtered here so the web client sees the control's
// rules only.
#include "platform/WinsockControl.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <limits>

#include "platform/Windows1252.h"

namespace {
// The Windows socket error numbers the control reports, so that error
// entries read as they do on the system's home platform.
qint32 WinsockErrorNumber(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    default: return 10022;
  }
}
}  // namespace

WinsockControl::WinsockControl(QObject* parent) : QObject(parent) {
  connect(&socket_, &QTcpSocket::connected, this, &WinsockControl::OnConnected);
  connect(&socket_, &QTcpSocket::readyRead, this, &WinsockControl::OnReadyRead);
  connect(&socket_, &QTcpSocket::disconnected, this, &WinsockControl::OnDisconnected);
  connect(&socket_, &QAbstractSocket::errorOccurred, this, &WinsockControl::OnErrorOccurred);
}

WinsockControl::~WinsockControl() {
  closingOurselves_ = true;
  socket_.abort();
}

void WinsockControl::SetServerEndpoint(const QString& serverHost, quint16 serverPort) {
  serverHost_ = serverHost;
  serverPort_ = serverPort;
}

void WinsockControl::Connect() {
  Close();
  quint16 port = static_cast<quint16>(remotePort_);
  if (remotePort_ == 80 && !serverHost_.isEmpty() &&
      remoteHost_.compare(serverHost_, Qt::CaseInsensitive) == 0)
    port = serverPort_;
  wasConnected_ = false;
  socket_.connectToHost(remoteHost_, port);
}

void WinsockControl::SendData(const QString& text) {
  socket_.write(Windows1252::FromUnicode(text));
}

QByteArray WinsockControl::GetData() { return socket_.readAll(); }

void WinsockControl::Close() {
  closingOurselves_ = true;
  // What was handed to SendData before the close still goes out when the
  // kernel takes it now; the rest is dropped, as a close does.
  if (socket_.state() == QAbstractSocket::ConnectedState) socket_.flush();
  socket_.abort();
  closingOurselves_ = false;
  wasConnected_ = false;
}

qint32 WinsockControl::State() const {
  switch (socket_.state()) {
    case QAbstractSocket::UnconnectedState:
      // Bytes the peer sent before it closed are still to be offered.
      return socket_.bytesAvailable() > 0 ? sckClosing : sckClosed;
    case QAbstractSocket::HostLookupState: return sckResolvingHost;
    case QAbstractSocket::ConnectingState: return sckConnecting;
    case QAbstractSocket::ConnectedState: return sckConnected;
    case QAbstractSocket::BoundState: return sckOpen;
    case QAbstractSocket::ListeningState: return sckListening;
    case QAbstractSocket::ClosingState: return sckClosing;
  }
  return sckError;
}

QString WinsockControl::LocalIP() const {
  QString loopback;
  const auto interfaces = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& iface : interfaces) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)) continue;
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      const QHostAddress address = entry.ip();
      if (address.protocol() != QAbstractSocket::IPv4Protocol) continue;
      if (address.isLoopback() || flags.testFlag(QNetworkInterface::IsLoopBack)) {
        if (loopback.isEmpty()) loopback = address.toString();
        continue;
      }
      return address.toString();
    }
  }
  return loopback;
}

QString WinsockControl::RemoteHostIP() const {
  const QHostAddress peer = socket_.peerAddress();
  return peer.isNull() ? QString() : peer.toString();
}

qint32 WinsockControl::ConnectedPort() const { return socket_.peerPort(); }

qint64 WinsockControl::SocketHandle() const { return static_cast<qint64>(socket_.socketDescriptor()); }

void WinsockControl::OnConnected() {
  wasConnected_ = true;
  emit ConnectEvent();
}

void WinsockControl::OnReadyRead() { DeliverPending(); }

void WinsockControl::DeliverPending() {
  qint64 pending = socket_.bytesAvailable();
  while (pending > 0) {
    emit DataArrival(static_cast<qint32>(qMin<qint64>(pending, std::numeric_limits<qint32>::max())));
    const qint64 left = socket_.bytesAvailable();
    // A handler that reads nothing would otherwise be offered the same
    // bytes forever.
    if (left >= pending) break;
    pending = left;
  }
}

void WinsockControl::OnDisconnected() {
  if (closingOurselves_ || !wasConnected_) return;
  wasConnected_ = false;
  DeliverPending();
  emit CloseEvent();
}

void WinsockControl::OnErrorOccurred(QAbstractSocket::SocketError error) {
  if (closingOurselves_) return;
  // The peer ending the connection is the normal end of every HTTP/1.0
  // reply; it arrives as the Close event.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  emit Error(WinsockErrorNumber(error), socket_.errorString());
}
