// Copies of the child program vkt-argv placed as programs of a temporary
// prefix, and what they recorded: the arguments that reached them and the
// folder they ran in. The record file and the child's exit code are set
// through the environment, which started children inherit.
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/Wait.h"
#include "platform/files/VirtualDrive.h"

class ArgvChild {
 public:
  struct Record {
    QStringList Args;
    QString Cwd;
  };

  ArgvChild() {
    qputenv("VKT_ARGV_OUT", RecordFile().toUtf8());
    qunsetenv("VKT_ARGV_EXIT");
    qunsetenv("VKT_ARGV_WAIT_FOR");
  }
  ~ArgvChild() {
    qunsetenv("VKT_ARGV_OUT");
    qunsetenv("VKT_ARGV_EXIT");
    qunsetenv("VKT_ARGV_WAIT_FOR");
  }
  ArgvChild(const ArgvChild&) = delete;
  ArgvChild& operator=(const ArgvChild&) = delete;

  static QString Program() { return QStringLiteral(VASKOR_BIN_DIR "/vkt-argv"); }

  // Copies the child to a Windows path of the current prefix; a copy that is
  // not executable stands for a program just downloaded.
  static bool InstallAt(const QString& windowsPath, bool executable = true) {
    const QString target = VirtualDrive::ToLinuxPath(windowsPath);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    if (!QFile::copy(Program(), target)) return false;
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable) p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return QFile::setPermissions(target, p);
  }

  void ExitWith(int code) const { qputenv("VKT_ARGV_EXIT", QByteArray::number(code)); }
  // The children wait until this file exists.
  QString HoldUntilReleased() const {
    const QString release = dir_.path() + QStringLiteral("/release");
    qputenv("VKT_ARGV_WAIT_FOR", release.toUtf8());
    return release;
  }
  void Release() const {
    QFile f(dir_.path() + QStringLiteral("/release"));
    f.open(QIODevice::WriteOnly);
  }

  QString RecordFile() const { return dir_.path() + QStringLiteral("/records.jsonl"); }

  QList<Record> Records() const {
    QList<Record> records;
    QFile f(RecordFile());
    if (!f.open(QIODevice::ReadOnly)) return records;
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (line.isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      Record r;
      for (const auto& a : o.value("args").toArray()) r.Args << a.toString();
      r.Cwd = o.value("cwd").toString();
      records << r;
    }
    return records;
  }
  // For children that were started detached.
  bool WaitForRecords(int count, int timeoutMs = 20000) const {
    return Wait::PumpUntil([&] { return Records().size() >= count; }, timeoutMs);
  }

 private:
  QTemporaryDir dir_;
};
