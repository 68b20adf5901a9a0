// The safe file layer against what can be planted at a name in the
// program's folders: links (dangling, to a file outside, hard), FIFOs,
// devices, folders. A write replaces what stood there and never reaches
// beyond it; a read takes only a regular file of the size allowed and never
// blocks; a lock file is never followed. The sweep of temporaries removes
// only those of dead writers, by their exact pattern, and nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "platform/batch/BatchInterpreter.h"
#include "platform/files/SafeFile.h"

namespace {

enum class Planted {
  Nothing,
  OldFile,
  ReadOnlyFile,
  DanglingLink,
  LinkToOutsideFile,
  HardLinkToOutsideFile,
  Fifo,
  Folder
};

const char* Describe(Planted p) {
  switch (p) {
    case Planted::Nothing: return "nothing";
    case Planted::OldFile: return "an older file";
    case Planted::ReadOnlyFile: return "a read-only file";
    case Planted::DanglingLink: return "a dangling link";
    case Planted::LinkToOutsideFile: return "a link to a file outside";
    case Planted::HardLinkToOutsideFile: return "a hard link to a file outside";
    case Planted::Fifo: return "a FIFO";
    case Planted::Folder: return "a folder";
  }
  return "?";
}

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid() && outside_.isValid());
    ASSERT_TRUE(QDir().mkpath(Folder()));
  }
  QString Folder() const { return folder_.path() + "/DownloadedPatches"; }
  QString Name() const { return Folder() + "/run.bat"; }
  QString OutsideFile() const { return outside_.path() + "/victim.txt"; }

  static bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
  }
  static int Symlink(const QString& target, const QString& at) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData());
  }
  static bool IsPlainFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
  }

  void Plant(Planted p) {
    QFile::remove(OutsideFile());
    switch (p) {
      case Planted::Nothing: break;
      case Planted::OldFile: ASSERT_TRUE(Write(Name(), "old\r\n")); break;
      case Planted::ReadOnlyFile:
        ASSERT_TRUE(Write(Name(), "old\r\n"));
        ASSERT_TRUE(QFile::setPermissions(Name(), QFile::ReadOwner));
        break;
      case Planted::DanglingLink: ASSERT_EQ(Symlink(OutsideFile(), Name()), 0); break;
      case Planted::LinkToOutsideFile:
        ASSERT_TRUE(Write(OutsideFile(), "precious"));
        ASSERT_EQ(Symlink(OutsideFile(), Name()), 0);
        break;
      case Planted::HardLinkToOutsideFile:
        ASSERT_TRUE(Write(OutsideFile(), "precious"));
        ASSERT_EQ(::link(QFile::encodeName(OutsideFile()).constData(), QFile::encodeName(Name()).constData()), 0);
        break;
      case Planted::Fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(Name()).constData(), 0644), 0); break;
      case Planted::Folder: ASSERT_TRUE(QDir().mkpath(Name())); break;
    }
  }
  void Clear() {
    QFile::setPermissions(Name(), QFile::ReadOwner | QFile::WriteOwner);
    if (QFileInfo(Name()).isDir() && !QFileInfo(Name()).isSymLink())
      QDir(Name()).removeRecursively();
    else
      ::unlink(QFile::encodeName(Name()).constData());
  }
  // Nothing beside the name: no temporary file stays.
  QStringList FolderEntries() const {
    return QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  // What lies outside the folder after a write: only what was put there.
  void ExpectOutsideUntouched(Planted p) const {
    if (p == Planted::LinkToOutsideFile || p == Planted::HardLinkToOutsideFile)
      EXPECT_EQ(Read(OutsideFile()), "precious");
    else
      EXPECT_FALSE(QFileInfo::exists(OutsideFile()));
  }

  QTemporaryDir folder_;
  QTemporaryDir outside_;
};

const Planted AllPlanted[] = {Planted::Nothing,
                              Planted::OldFile,
                              Planted::ReadOnlyFile,
                              Planted::DanglingLink,
                              Planted::LinkToOutsideFile,
                              Planted::HardLinkToOutsideFile,
                              Planted::Fifo,
                              Planted::Folder};

TEST_F(SafeFileTest, AWriteReplacesWhateverStandsAtTheNameAndNothingBeyondIt) {
  using Writer = std::function<bool(const QString&, QString*)>;
  const struct {
    const char* how;
    Writer write;
    QByteArray afterOldFile;  // what the name holds after a write over an older file
  } writers[] = {
      {"replace", [](const QString& path, QString* error) { return SafeFile::Replace(path, "new\r\n", error); },
       "new\r\n"},
      {"replace, synced",
       [](const QString& path, QString* error) {
         return SafeFile::Replace(path, "new\r\n", error, SafeFile::WriteOptions{0600, true});
       },
       "new\r\n"},
      {"append", [](const QString& path, QString* error) { return SafeFile::Append(path, "new\r\n", error); },
       "old\r\nnew\r\n"},
  };
  for (const auto& w : writers) {
    for (const Planted p : AllPlanted) {
      SCOPED_TRACE(std::string(w.how) + " over " + Describe(p));
      Plant(p);
      QString error;
      const bool written = w.write(Name(), &error);
      ExpectOutsideUntouched(p);
      if (p == Planted::Folder) {
        // A folder is not replaced by a file: the write fails and says so.
        EXPECT_FALSE(written);
        EXPECT_TRUE(error.contains("folder")) << error.toStdString();
        EXPECT_TRUE(QFileInfo(Name()).isDir());
      } else {
        EXPECT_TRUE(written) << error.toStdString();
        EXPECT_TRUE(IsPlainFile(Name()));
        const bool appendedToOld = p == Planted::OldFile;
        EXPECT_EQ(Read(Name()), appendedToOld ? w.afterOldFile : QByteArray("new\r\n"));
      }
      EXPECT_EQ(FolderEntries(), QStringList{"run.bat"});
      Clear();
    }
  }
}

TEST_F(SafeFileTest, ANewFileGetsTheModeAskedForOrThatOfAFreshFile) {
  ASSERT_TRUE(SafeFile::Replace(Name(), "x", nullptr, SafeFile::WriteOptions{0750, false}));
  EXPECT_EQ(SafeFile::ModeOfRegularFile(Name()), std::optional<mode_t>(0750));
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(SafeFile::Replace(Name(), "y"));
  ::umask(mask);
  EXPECT_EQ(SafeFile::ModeOfRegularFile(Name()), std::optional<mode_t>(0644));
  // A copy takes the mode of its source, and a link at its name is replaced.
  ASSERT_TRUE(Write(OutsideFile(), "program"));
  ASSERT_TRUE(QFile::setPermissions(OutsideFile(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  Clear();
  const QString planted = outside_.path() + "/planted-target";
  ASSERT_EQ(Symlink(planted, Name()), 0);
  QString error;
  ASSERT_TRUE(SafeFile::ReplaceWithCopy(OutsideFile(), Name(), &error)) << error.toStdString();
  EXPECT_TRUE(IsPlainFile(Name()));
  EXPECT_EQ(Read(Name()), "program");
  EXPECT_EQ(SafeFile::ModeOfRegularFile(Name()), std::optional<mode_t>(0700));
  EXPECT_FALSE(QFileInfo::exists(planted));
  // A source that is no regular file is no copy.
  EXPECT_FALSE(SafeFile::ReplaceWithCopy("/dev/zero", Name(), &error));
  EXPECT_TRUE(error.contains("device")) << error.toStdString();
  EXPECT_EQ(Read(Name()), "program");
}

TEST_F(SafeFileTest, AReadTakesOnlyARegularFileOfTheSizeAllowedAndNeverBlocks) {
  const QString good = outside_.path() + "/good.dat";
  ASSERT_TRUE(Write(good, "0123456789"));
  const struct {
    const char* what;
    std::function<void()> plant;
    SafeFile::Links links;
    qint64 maxBytes;
    const char* reason;  // empty: read
  } cases[] = {
      {"a regular file", [&] { Write(Name(), "0123456789"); }, SafeFile::Links::Refuse, 10, ""},
      {"a file one byte too large", [&] { Write(Name(), "0123456789"); }, SafeFile::Links::Refuse, 9,
       "larger than 9 bytes"},
      {"nothing", [] {}, SafeFile::Links::Refuse, 10, "does not exist"},
      {"a FIFO", [&] { ::mkfifo(QFile::encodeName(Name()).constData(), 0644); }, SafeFile::Links::Follow, 10, "FIFO"},
      {"a link to a device", [&] { Symlink("/dev/zero", Name()); }, SafeFile::Links::Follow, 1 << 20, "device"},
      {"a folder", [&] { QDir().mkpath(Name()); }, SafeFile::Links::Follow, 10, "folder"},
      {"a link where none may be", [&] { Symlink(good, Name()); }, SafeFile::Links::Refuse, 10, "symbolic link"},
      {"a link where one may be", [&] { Symlink(good, Name()); }, SafeFile::Links::Follow, 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    QElapsedTimer clock;
    clock.start();
    QString error;
    const auto bytes = SafeFile::ReadRegularFile(Name(), c.maxBytes, c.links, &error);
    EXPECT_LT(clock.elapsed(), 2000);
    if (*c.reason) {
      EXPECT_FALSE(bytes.has_value());
      EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    } else {
      ASSERT_TRUE(bytes.has_value()) << error.toStdString();
      EXPECT_EQ(*bytes, "0123456789");
    }
    EXPECT_EQ(SafeFile::RegularFile(Name(), c.links).IsMissing(), std::string(c.what) == "nothing");
    Clear();
  }
}

TEST_F(SafeFileTest, ALockFileIsNeverFollowedAndOnlyARegularFileLocks) {
  const QString lock = Folder() + "/utility-0.lock";
  // Made when missing, opened again when there.
  for (int i = 0; i < 2; ++i) {
    const int fd = SafeFile::OpenLockFile(lock, true);
    EXPECT_GE(fd, 0);
    ::close(fd);
  }
  EXPECT_TRUE(IsPlainFile(lock));
  ASSERT_TRUE(QFile::remove(lock));
  EXPECT_LT(SafeFile::OpenLockFile(lock, false), 0);  // not made without Create

  ASSERT_EQ(Symlink(OutsideFile(), lock), 0);
  QString error;
  EXPECT_LT(SafeFile::OpenLockFile(lock, true, &error), 0);
  EXPECT_TRUE(error.contains("symbolic link")) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(OutsideFile()));
  ::unlink(QFile::encodeName(lock).constData());

  ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0644), 0);
  QElapsedTimer clock;
  clock.start();
  EXPECT_LT(SafeFile::OpenLockFile(lock, false, &error), 0);
  EXPECT_LT(clock.elapsed(), 2000);
  EXPECT_TRUE(error.contains("FIFO")) << error.toStdString();
}

// The batch runner reads only a batch file the utility wrote: a plain file.
TEST_F(SafeFileTest, TheBatchRunnerRefusesABatchFileThatIsNoPlainFile) {
  ASSERT_TRUE(Write(OutsideFile(), "del run.bat\r\n"));
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a FIFO", [&] { ::mkfifo(QFile::encodeName(Name()).constData(), 0644); }},
      {"a link to a batch file", [&] { Symlink(OutsideFile(), Name()); }},
      {"a link to a device", [&] { Symlink("/dev/zero", Name()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    QStringList log;
    BatchInterpreter::Settings settings;
    settings.Log = [&](const QString& line) { log << line; };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(BatchInterpreter(settings).RunFile(Name()), 2);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(log.join("\n").contains("cannot read the batch file")) << log.join("\n").toStdString();
    EXPECT_EQ(Read(OutsideFile()), "del run.bat\r\n");
    Clear();
  }
}

// A writer that dies in any way (here SIGKILL) leaves its temporary to the
// next sweep; a live writer's stays, and so does everything that is not a
// plain temporary of the layer's own pattern.
TEST_F(SafeFileTest, TheSweepRemovesOnlyTheTemporariesOfDeadWriters) {
  // A writer in another process, killed while its new file is open.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    SafeFile::Replacement file(Folder() + "/p.exe");
    const char ok = file.Open() && file.Write("partial", 7) ? '1' : '0';
    [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  ASSERT_EQ(ok, '1');
  ASSERT_EQ(FolderEntries().size(), 1);
  const QString killed = FolderEntries().first();
  EXPECT_TRUE(SafeFile::IsReplacementTemporary(killed)) << killed.toStdString();

  // A live writer of this process.
  SafeFile::Replacement live(Folder() + "/live.exe");
  ASSERT_TRUE(live.Open());
  const QStringList liveNames = FolderEntries().filter(".live.exe.");
  ASSERT_EQ(liveNames.size(), 1);

  // What stays: not the pattern, or not a plain file.
  ASSERT_TRUE(Write(OutsideFile(), "precious"));
  ASSERT_TRUE(Write(Folder() + "/.short.AbC12", "x"));
  ASSERT_TRUE(Write(Folder() + "/visible.AbC123", "x"));
  ASSERT_TRUE(Write(Folder() + "/.odd.AbC_23", "x"));
  ASSERT_TRUE(Write(Folder() + "/..AbC123", "x"));
  ASSERT_EQ(Symlink(OutsideFile(), Folder() + "/.link.AbC123"), 0);
  ASSERT_EQ(Symlink(outside_.path() + "/nothing", Folder() + "/.dangling.AbC123"), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(Folder() + "/.fifo.AbC123").constData(), 0644), 0);
  ASSERT_TRUE(QDir().mkpath(Folder() + "/.folder.AbC123"));
  // A dead writer's plain temporary, and one of another name when only
  // some names are swept.
  ASSERT_TRUE(Write(Folder() + "/.VKTStatus.dat.Q1w2E3", "2"));
  ASSERT_TRUE(Write(Folder() + "/.other.dat.Q1w2E3", "2"));

  const QStringList status{"VKTStatus.dat"};
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(SafeFile::RemoveDeadTemporaries(
                Folder(), [&](const QString& name) { return SafeFile::IsReplacementTemporary(name, status); }),
            1);
  EXPECT_FALSE(QFileInfo::exists(Folder() + "/.VKTStatus.dat.Q1w2E3"));
  EXPECT_TRUE(QFileInfo::exists(Folder() + "/.other.dat.Q1w2E3"));
  EXPECT_TRUE(QFileInfo::exists(Folder() + "/" + killed));

  EXPECT_EQ(SafeFile::RemoveDeadTemporaries(Folder(),
                                            [](const QString& name) { return SafeFile::IsReplacementTemporary(name); }),
            2);
  EXPECT_LT(clock.elapsed(), 2000) << "the FIFO blocked the sweep";
  QStringList left = FolderEntries();
  left.sort();
  QStringList expected{".short.AbC12",     "visible.AbC123", ".odd.AbC_23",    "..AbC123",       ".link.AbC123",
                       ".dangling.AbC123", ".fifo.AbC123",   ".folder.AbC123", liveNames.first()};
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_EQ(Read(OutsideFile()), "precious");

  // The live writer still puts its file in place.
  ASSERT_TRUE(live.Write("whole", 5));
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(Read(Folder() + "/live.exe"), "whole");
}

// The end of the process removes the new file of a replacement under way;
// the name keeps what it held.
TEST_F(SafeFileTest, UnfinishedReplacementsAreRemovedForTheEndOfTheProcess) {
  ASSERT_TRUE(Write(Name(), "old"));
  SafeFile::Replacement file(Name());
  ASSERT_TRUE(file.Open());
  ASSERT_TRUE(file.Write("half", 4));
  ASSERT_EQ(FolderEntries().size(), 2);
  SafeFile::RemoveUnfinishedReplacements();
  EXPECT_EQ(FolderEntries(), QStringList{"run.bat"});
  EXPECT_EQ(Read(Name()), "old");
}

}  // namespace
