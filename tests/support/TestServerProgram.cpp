// vkt-testserver: the test server as a program of its own, for the demo and
// the benchmark. It serves a fixture folder (and single files on given
// paths) on a loopback port, prints "LISTENING <port>" once it listens,
// and runs until it is ended.
//
//   vkt-testserver [--port N] [--fixtures DIR] [--file /url/path=LOCALFILE]...
//                  [--port-file FILE] [--request-log FILE]
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdio>

#include "support/TestServer.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  TestServer server;
  quint16 port = 0;
  QString portFile;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& arg = args[i];
    const QString value = args.value(i + 1);
    if (arg == QLatin1String("--port")) {
      port = static_cast<quint16>(value.toUInt());
      ++i;
    } else if (arg == QLatin1String("--fixtures")) {
      server.SetFixtureFolder(value);
      ++i;
    } else if (arg == QLatin1String("--file")) {
      const qsizetype eq = value.indexOf(u'=');
      if (eq <= 0) {
        std::fprintf(stderr, "--file wants /url/path=LOCALFILE\n");
        return 2;
      }
      server.SetFile(value.left(eq), value.mid(eq + 1));
      ++i;
    } else if (arg == QLatin1String("--port-file")) {
      portFile = value;
      ++i;
    } else if (arg == QLatin1String("--request-log")) {
      server.SetRequestLogFile(value);
      ++i;
    } else {
      std::fprintf(stderr,
                   "usage: vkt-testserver [--port N] [--fixtures DIR] [--file /path=FILE]... [--port-file FILE] "
                   "[--request-log FILE]\n");
      return 2;
    }
  }
  if (!server.Listen(port)) {
    std::fprintf(stderr, "vkt-testserver: cannot listen on port %u\n", static_cast<unsigned>(port));
    return 1;
  }
  if (!portFile.isEmpty()) {
    QFile file(portFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::number(server.Port()) + "\n");
  }
  std::printf("LISTENING %u\n", static_cast<unsigned>(server.Port()));
  std::fflush(stdout);
  return app.exec();
}
