// The socket control on a non-blocking socket with notifiers on the event
// loop. A read that returns 0 is the peer's orderly end; a read that fails
// with ECONNRESET is a reset, which must stay apart from it (the toolkit's
// own socket class reports both the same way).
#include "platform/net/WinsockControl.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/registry/Windows1252.h"

namespace {

// The Windows socket error numbers the control reports, so that error
// entries read as they do on the system's home platform.
qint32 WinsockErrorNumber(int error) {
  switch (error) {
    case ECONNREFUSED: return 10061;
    case ECONNRESET: return 10054;
    case ECONNABORTED: return 10053;
    case ETIMEDOUT: return 10060;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case EHOSTUNREACH: return 10065;
    case EACCES: return 10013;
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE: return 10055;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case EPIPE: return 10058;
    default: return 10022;
  }
}

QString ErrorText(int error) {
  if (error == ECONNRESET) return QStringLiteral("The remote host reset the connection");
  return qt_error_string(error);
}

}  // namespace

WinsockControl::WinsockControl(QObject* parent) : QObject(parent) {}

WinsockControl::~WinsockControl() { CloseDescriptor(); }

void WinsockControl::SetServerEndpoint(const QString& serverHost, quint16 serverPort) {
  serverHost_ = serverHost;
  serverPort_ = serverPort;
}

void WinsockControl::Connect() {
  Close();
  port_ = static_cast<quint16>(remotePort_);
  if (remotePort_ == 80 && !serverHost_.isEmpty() && remoteHost_.compare(serverHost_, Qt::CaseInsensitive) == 0)
    port_ = serverPort_;
  const quint64 attempt = ++attempt_;
  phase_ = Phase::Resolving;
  QHostAddress literal;
  if (literal.setAddress(remoteHost_)) {
    QHostInfo info;
    info.setAddresses({literal});
    // Still asynchronous, as a connect always is.
    QTimer::singleShot(0, this, [this, attempt, info] {
      if (attempt == attempt_ && phase_ == Phase::Resolving) OnLookedUp(info);
    });
    return;
  }
  QHostInfo::lookupHost(remoteHost_, this, [this, attempt](const QHostInfo& info) {
    if (attempt == attempt_ && phase_ == Phase::Resolving) OnLookedUp(info);
  });
}

void WinsockControl::OnLookedUp(const QHostInfo& info) {
  addresses_.clear();
  for (const QHostAddress& address : info.addresses())
    if (address.protocol() == QAbstractSocket::IPv4Protocol) addresses_ << address;
  for (const QHostAddress& address : info.addresses())
    if (address.protocol() == QAbstractSocket::IPv6Protocol) addresses_ << address;
  nextAddress_ = 0;
  lastConnectErrno_ = 0;
  if (addresses_.isEmpty()) {
    phase_ = Phase::Closed;
    emit Error(11001, QStringLiteral("Host not found"));
    return;
  }
  TryNextAddress();
}

void WinsockControl::TryNextAddress() {
  CloseDescriptor();
  while (nextAddress_ < addresses_.size()) {
    const QHostAddress address = addresses_[nextAddress_++];
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
      auto* in = reinterpret_cast<sockaddr_in*>(&storage);
      in->sin_family = AF_INET;
      in->sin_port = htons(port_);
      in->sin_addr.s_addr = htonl(address.toIPv4Address());
      length = sizeof(sockaddr_in);
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      family = AF_INET6;
      in6->sin6_family = AF_INET6;
      in6->sin6_port = htons(port_);
      const Q_IPV6ADDR bytes = address.toIPv6Address();
      std::memcpy(&in6->sin6_addr, &bytes, sizeof(bytes));
      in6->sin6_scope_id = address.scopeId().toUInt();
      length = sizeof(sockaddr_in6);
    }
    fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      lastConnectErrno_ = errno;
      continue;
    }
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&storage), length) == 0 || errno == EINPROGRESS) {
      phase_ = Phase::Connecting;
      peer_ = address;
      peerPort_ = port_;
      writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
      connect(writeNotifier_, &QSocketNotifier::activated, this, &WinsockControl::OnWritable);
      return;
    }
    lastConnectErrno_ = errno;
    CloseDescriptor();
  }
  // Reported from the event loop, as an asynchronous connect reports.
  const quint64 attempt = attempt_;
  const int error = lastConnectErrno_ ? lastConnectErrno_ : ECONNREFUSED;
  phase_ = Phase::Connecting;
  QTimer::singleShot(0, this, [this, attempt, error] {
    if (attempt == attempt_) Fail(WinsockErrorNumber(error), ErrorText(error));
  });
}

void WinsockControl::OnWritable() {
  if (phase_ == Phase::Connecting) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) {
      lastConnectErrno_ = error;
      if (nextAddress_ < addresses_.size()) {
        TryNextAddress();
        return;
      }
      Fail(WinsockErrorNumber(error), ErrorText(error));
      return;
    }
    phase_ = Phase::Connected;
    writeNotifier_->setEnabled(false);
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &WinsockControl::OnReadable);
    emit ConnectEvent();
    // Text handed over before the connection stood goes out now.
    if (phase_ == Phase::Connected && !outgoing_.isEmpty()) SendPending();
    return;
  }
  SendPending();
}

void WinsockControl::SendData(const QString& text) {
  outgoing_ += Windows1252::FromUnicode(text);
  if (phase_ == Phase::Connected) SendPending();
}

void WinsockControl::SendPending() {
  while (!outgoing_.isEmpty() && fd_ >= 0) {
    const ssize_t sent = ::send(fd_, outgoing_.constData(), static_cast<size_t>(outgoing_.size()), MSG_NOSIGNAL);
    if (sent > 0) {
      outgoing_.remove(0, sent);
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      if (errno == EINTR) continue;
      if (writeNotifier_) writeNotifier_->setEnabled(true);
      return;
    }
    // A peer that stopped reading is found out by the read side.
    outgoing_.clear();
  }
  if (writeNotifier_ && phase_ == Phase::Connected) writeNotifier_->setEnabled(false);
}

void WinsockControl::OnReadable() {
  // The last window is not taken yet: wait for the handler.
  if (!pending_.isEmpty()) {
    readNotifier_->setEnabled(false);
    return;
  }
  pending_.resize(ReadWindowBytes);
  ssize_t got = 0;
  do {
    got = ::recv(fd_, pending_.data(), static_cast<size_t>(pending_.size()), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    const int error = errno;
    pending_.clear();
    if (error == EAGAIN || error == EWOULDBLOCK) return;
    Fail(WinsockErrorNumber(error), ErrorText(error));
    return;
  }
  if (got == 0) {
    pending_.clear();
    CloseDescriptor();
    emit CloseEvent();
    return;
  }
  pending_.resize(got);
  const qint64 offered = pending_.size();
  emit DataArrival(static_cast<qint32>(offered));
  // A handler that reads nothing would otherwise be offered the same bytes
  // forever; it is offered them again once it reads.
  if (!pending_.isEmpty() && readNotifier_) readNotifier_->setEnabled(false);
}

QByteArray WinsockControl::GetData() {
  QByteArray data;
  data.swap(pending_);
  if (readNotifier_ && phase_ == Phase::Connected) readNotifier_->setEnabled(true);
  return data;
}

void WinsockControl::Fail(qint32 number, const QString& description) {
  pending_.clear();
  CloseDescriptor();
  emit Error(number, description);
}

void WinsockControl::CloseDescriptor() {
  for (QSocketNotifier** notifier : {&readNotifier_, &writeNotifier_}) {
    if (!*notifier) continue;
    (*notifier)->setEnabled(false);
    (*notifier)->disconnect(this);
    (*notifier)->deleteLater();
    *notifier = nullptr;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  phase_ = Phase::Closed;
}

void WinsockControl::Close() {
  ++attempt_;
  // What was handed to SendData before the close still goes out when the
  // kernel takes it now; the rest is dropped, as a close does.
  if (phase_ == Phase::Connected) SendPending();
  outgoing_.clear();
  pending_.clear();
  CloseDescriptor();
}

qint32 WinsockControl::State() const {
  switch (phase_) {
    case Phase::Closed:
      // Bytes the peer sent before it closed are still to be offered.
      return pending_.isEmpty() ? sckClosed : sckClosing;
    case Phase::Resolving: return sckResolvingHost;
    case Phase::Connecting: return sckConnecting;
    case Phase::Connected: return sckConnected;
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
  if (phase_ != Phase::Connected) return QString();
  return peer_.toString();
}

qint32 WinsockControl::ConnectedPort() const { return phase_ == Phase::Connected ? peerPort_ : 0; }
