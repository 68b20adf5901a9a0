// The test server as a process of its own beside the benchmark program, so
// that the time it spends is not the benchmark's.
#pragma once
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <cstdio>

// Starts vkt-testserver with the arguments; its port, 0 when it did not
// start listening.
inline quint16 StartTestServer(QProcess& server, const QStringList& arguments, const char* bench) {
  server.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vkt-testserver"));
  server.setArguments(arguments);
  server.start();
  if (!server.waitForStarted(5000) || !server.waitForReadyRead(5000)) {
    std::fprintf(stderr, "%s: the test server did not start\n", bench);
    return 0;
  }
  const QByteArray hello = server.readLine().trimmed();
  return static_cast<quint16>(hello.mid(hello.indexOf(' ') + 1).toUInt());
}
