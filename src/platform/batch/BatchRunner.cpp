#include "platform/batch/BatchRunner.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "platform/Wait.h"
#include "platform/files/FileLock.h"
#include "platform/files/VirtualDrive.h"

namespace BatchRunner {
namespace {

const QString kRunnerName = QStringLiteral("vkt-batch");

// Runners this process started, by lock key: a runner that has not yet taken
// its lock is alive all the same.
QHash<QString, qint64>& StartedRunners() {
  static QHash<QString, qint64> runners;
  return runners;
}

// One key for a batch file however its name is spelled: Windows names ignore
// case, and the folder is taken as it really is on disk.
QString LockKey(const QString& batchLinuxPath) {
  const QFileInfo info(batchLinuxPath);
  QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (folder.isEmpty()) folder = QDir::cleanPath(info.absolutePath());
  const QByteArray text = (folder.toLower() + u'/' + info.fileName().toLower()).toUtf8();
  return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

QString LockFile(const QString& key) {
  return VirtualDrive::PrefixFolder() + QStringLiteral("/locks/batch-") + key + QStringLiteral(".lock");
}

bool LockIsHeld(const QString& key) { return FileLock::HeldByAnother(LockFile(key)); }

bool IsRunnerFile(const QString& folder) {
  if (folder.isEmpty()) return false;
  const QFileInfo info(folder + u'/' + kRunnerName);
  return info.isFile() && info.isExecutable();
}

}  // namespace

bool IsBatchFileName(const QString& Path) {
  return Path.endsWith(QStringLiteral(".bat"), Qt::CaseInsensitive) ||
         Path.endsWith(QStringLiteral(".cmd"), Qt::CaseInsensitive);
}

QString RunnerProgram() {
  QStringList folders{VirtualDrive::ToLinuxPath(VirtualDrive::ProgramFolder())};
  if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
#ifdef VASKOR_BUILD_BIN_DIR
  folders << QStringLiteral(VASKOR_BUILD_BIN_DIR);
#endif
  for (const QString& folder : folders)
    if (IsRunnerFile(folder)) return QDir::cleanPath(folder + u'/' + kRunnerName);
  return QString();
}

qint64 Start(const QString& BatchWindowsPath, ProcessStart::WindowStyle Style, QString* ErrorText) {
  auto fail = [ErrorText](const QString& text) {
    if (ErrorText) *ErrorText = text;
    return qint64(0);
  };
  const QString batch = VirtualDrive::ToLinuxPath(BatchWindowsPath);
  if (!QFileInfo(batch).isFile())
    return fail(QStringLiteral("The batch file %1 does not exist.").arg(BatchWindowsPath));
  if (IsRunnerAlive(BatchWindowsPath))
    return fail(QStringLiteral("An earlier run of %1 has not ended yet.").arg(BatchWindowsPath));
  const QString runner = RunnerProgram();
  if (runner.isEmpty()) return fail(QStringLiteral("The batch runner %1 was not found.").arg(kRunnerName));
  const qint64 pid = ProcessStart::StartDetached(runner, QStringList{batch}, Style, QString(), ErrorText);
  if (pid > 0) StartedRunners().insert(LockKey(batch), pid);
  return pid;
}

bool IsRunnerAlive(const QString& BatchWindowsPath) {
  const QString key = LockKey(VirtualDrive::ToLinuxPath(BatchWindowsPath));
  auto it = StartedRunners().find(key);
  if (it != StartedRunners().end()) {
    if (ProcessStart::IsAlive(it.value())) return true;
    StartedRunners().erase(it);  // ended: its id may be reused later
  }
  return LockIsHeld(key);
}

bool WaitForRunnerToEnd(const QString& BatchWindowsPath, int TimeoutMs) {
  return Wait::PumpUntil([&] { return !IsRunnerAlive(BatchWindowsPath); }, TimeoutMs, 20);
}

FileLock::Held HoldRunnerLock(const QString& BatchLinuxPath) {
  const QString path = LockFile(LockKey(BatchLinuxPath));
  QDir().mkpath(QFileInfo(path).absolutePath());
  return FileLock::Take(path, true);
}

}  // namespace BatchRunner
