// The one lock routine on real files: taken when free, told apart from one
// another process holds, waited for until its holder ends, and refused (with
// the reason) where no lock file can be had. Where flock itself fails
// (ENOLCK), the programs' tests preload vkt-flockfails.so (VkregTest,
// HiveFaultRunsTest).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/Wait.h"
#include "platform/files/FileLock.h"
#include "support/LockHolder.h"

namespace {

TEST(FileLock, TakenWhenFreeToldApartWhenHeldAndWaitedForUntilItsHolderEnds) {
  if (!LockHolder::Available()) GTEST_SKIP() << "no flock tool";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("a.lock"));

  EXPECT_FALSE(FileLock::HeldByAnother(path));  // no file: nobody's lock
  FileLock::Held mine;
  ASSERT_EQ(FileLock::TryTake(path, true, &mine), FileLock::TryResult::Taken);
  EXPECT_TRUE(mine.IsHeld());
  // Another open file of the same process is another holder too.
  EXPECT_TRUE(FileLock::HeldByAnother(path));
  mine.Unlock();
  EXPECT_FALSE(FileLock::HeldByAnother(path));

  LockHolder other;
  ASSERT_TRUE(other.Start(path));
  ASSERT_TRUE(Wait::PumpUntil([&] { return FileLock::HeldByAnother(path); }, 10000));
  FileLock::Held none;
  EXPECT_EQ(FileLock::TryTake(path, false, &none), FileLock::TryResult::HeldByAnother);
  EXPECT_FALSE(none.IsHeld());
  other.End();

  // The wait ends when the holder ends.
  QProcess brief;
  brief.start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"), QStringLiteral("exec 9>\"$0\" && flock 9 && exec sleep 0.3"), path});
  ASSERT_TRUE(brief.waitForStarted(5000));
  ASSERT_TRUE(Wait::PumpUntil([&] { return FileLock::HeldByAnother(path); }, 10000));
  FileLock::Failure why;
  const FileLock::Held waited = FileLock::Take(path, false, &why);
  EXPECT_TRUE(waited.IsHeld()) << why.Why.toStdString();
  brief.waitForFinished(5000);
}

TEST(FileLock, WithoutALockFileThereIsNoLockAndTheReasonIsSaid) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fifo = dir.filePath(QStringLiteral("fifo.lock"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString link = dir.filePath(QStringLiteral("link.lock"));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), link));
  const struct {
    QString path;
    bool create;
  } cases[] = {{fifo, true},
               {link, true},
               {dir.filePath(QStringLiteral("missing.lock")), false},
               {dir.filePath(QStringLiteral("no/such/folder.lock")), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    FileLock::Failure why;
    FileLock::Held lock;
    EXPECT_EQ(FileLock::TryTake(c.path, c.create, &lock, &why), FileLock::TryResult::Failed);
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_TRUE(why.AtOpen);
    EXPECT_FALSE(why.Why.isEmpty());
    EXPECT_FALSE(FileLock::Take(c.path, c.create, &why).IsHeld());
  }
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("elsewhere"))));
}

}  // namespace
