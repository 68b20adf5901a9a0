// A TCP relay between the wizard and its PostgreSQL server that, once armed,
// lets the next COMMIT through to the server and then drops the connection
// when the server answers, so the patch is written while the wizard never
// learns it: the network failing at the worst moment. Each connection is
// relayed by a thread of its own with blocking sockets, since the wizard's
// driver blocks the test's event loop while it waits for the server.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <list>
#include <thread>

class CommitAnswerDropper {
 public:
  explicit CommitAnswerDropper(int serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~CommitAnswerDropper() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listener_);
    for (std::thread& relay : relays_) relay.join();
  }

  int Port() const { return port_; }
  // The next COMMIT's answer is dropped, and the connection with it.
  void Arm() { armed_ = true; }
  bool Dropped() const { return dropped_; }

 private:
  static sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  void Accept() {
    while (!stopping_) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      const sockaddr_in address = Loopback(serverPort_);
      if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0) ::close(server);
        continue;
      }
      relays_.emplace_back([this, client, server] { Relay(client, server); });
    }
  }
  void Relay(int client, int server) {
    bool commitSent = false;
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[65536];
    while (!stopping_) {
      if (::poll(ends, 2, 200) < 0) break;
      if (ends[0].revents) {
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0 || ::write(server, buffer, static_cast<size_t>(n)) != n) break;
        if (armed_ && QByteArray::fromRawData(buffer, n).contains("COMMIT")) commitSent = true;
      }
      if (ends[1].revents) {
        const ssize_t n = ::read(server, buffer, sizeof buffer);
        if (n <= 0) break;
        if (commitSent) {
          // The server has answered the COMMIT: the patch stands.
          armed_ = false;
          dropped_ = true;
          break;
        }
        if (::write(client, buffer, static_cast<size_t>(n)) != n) break;
      }
    }
    ::close(client);
    ::close(server);
  }

  int serverPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> armed_{false};
  std::atomic<bool> dropped_{false};
  std::thread acceptor_;
  std::list<std::thread> relays_;
};
