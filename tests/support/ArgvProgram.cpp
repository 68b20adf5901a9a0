// vkt-argv: a child program that records how it was started, so tests can see
// exactly which arguments reached it and in which folder it ran. It appends
// one JSON line {"args": [...], "cwd": "..."} to the file named by
// VKT_ARGV_OUT. VKT_ARGV_WAIT_FOR names a file it waits for (at most 60 s)
// before it ends, so a test can hold it running; VKT_ARGV_EXIT is its exit
// code.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <thread>

int main(int argc, char** argv) {
  QJsonArray args;
  for (int i = 1; i < argc; ++i) args.append(QString::fromLocal8Bit(argv[i]));
  QJsonObject record{{"args", args}, {"cwd", QDir::currentPath()}};
  const QString out = qEnvironmentVariable("VKT_ARGV_OUT");
  if (!out.isEmpty()) {
    QFile file(out);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
      file.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
  }
  const QString waitFor = qEnvironmentVariable("VKT_ARGV_WAIT_FOR");
  for (int i = 0; !waitFor.isEmpty() && i < 6000 && !QFile::exists(waitFor); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return qEnvironmentVariableIntValue("VKT_ARGV_EXIT");
}
