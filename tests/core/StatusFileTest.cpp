// The status file as the product reads it, and the message to the product
// window (through the recording fake of the window-message layer).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "core/CommandLineSwitches.h"
#include "core/ProcessValues.h"
#include "core/StatusFile.h"
#include "platform/x11/WindowMessages.h"
#include "support/CorePrefixTest.h"

namespace {

// Checks how the utility reports its result to the calling product: a status file holding one
// digit and a zero byte, and a message posted to the product's window. SetUp makes the product
// folder on the test prefix's drive C. A test then sets the globals MessageFilePath, AutoRun or
// DebugMode, calls StatusFile, and looks at the same file through its Linux path. The tests count
// on these globals starting fresh, since one expects LastStatusCode to be -1 before any code was
// kept.
class StatusFileTest : public CorePrefixTest {
 protected:
  void SetUp() override {
    // Folder() is built on DriveC(), so the base set-up has to come before the folder is made.
    CorePrefixTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(Folder()));
  }
  void TearDown() override {
    // Runs after a failed test too, so a recording that was started does not reach into the next
    // test.
    WindowMessages::StopRecordingForTesting();
    CorePrefixTest::TearDown();
  }
  QString Folder() const { return DriveC() + "/Product Data"; }
  QString LinuxStatusPath() const { return Folder() + "/status.txt"; }
  static QString WindowsStatusPath() { return R"(C:\Product Data\status.txt)"; }
  static QByteArray Read(const QString& path) {
    QFile f(path);
    // The marker text keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A fatal failure leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // Nothing but the status file (and what a test put there) is left behind.
  QStringList FolderEntries() const {
    // Hidden and system entries are listed as well, so a leftover temporary file with a leading
    // dot or a dangling link would show up.
    return QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
};

TEST_F(StatusFileTest, WritesTheDigitAndAZeroByte) {
  MessageFilePath = WindowsStatusPath();
  // From the second code on, each write has to replace an existing file; code 3, for example, must
  // leave the bytes '3' and 0.
  for (qint32 code : {2, 0, 3, 1}) {
    StatusFile::WriteStatusToMessageFile(code);
    EXPECT_EQ(Read(LinuxStatusPath()), QByteArray(1, char('0' + code)) + QByteArray(1, '\0'));
    EXPECT_EQ(LastStatusCode, code);
  }
  EXPECT_EQ(FolderEntries(), QStringList{"status.txt"});
}

TEST_F(StatusFileTest, NameIsMatchedWithoutCase) {
  Write(Folder() + "/STATUS.TXT", "old");
  MessageFilePath = WindowsStatusPath();
  StatusFile::WriteStatusToMessageFile(2);
  // The length is given because the zero byte would otherwise end the literal. On a case-sensitive
  // file system, opening status.txt directly would have made a second file beside STATUS.TXT.
  EXPECT_EQ(Read(Folder() + "/STATUS.TXT"), QByteArray("2\0", 2));
  EXPECT_EQ(FolderEntries(), QStringList{"STATUS.TXT"});
}

TEST_F(StatusFileTest, ReplacesAReadOnlyFileOfAnEarlierRun) {
  Write(LinuxStatusPath(), QByteArray("3\0", 2));
  // Mode 0444 takes away the write permission, so an ordinary user could not simply open the old
  // file for writing.
  ASSERT_EQ(::chmod(QFile::encodeName(LinuxStatusPath()).constData(), 0444), 0);
  MessageFilePath = WindowsStatusPath();
  StatusFile::WriteStatusToMessageFile(0);
  EXPECT_EQ(Read(LinuxStatusPath()), QByteArray("0\0", 2));
  // The new file is readable by the product like any freshly made file.
  EXPECT_TRUE(QFileInfo(LinuxStatusPath()).permissions() & QFileDevice::ReadOwner);
}

TEST_F(StatusFileTest, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  const QString elsewhere = Path() + "/precious.txt";
  Write(elsewhere, "keep me");
  ASSERT_TRUE(QFile::link(elsewhere, LinuxStatusPath()));
  MessageFilePath = WindowsStatusPath();
  StatusFile::WriteStatusToMessageFile(1);
  EXPECT_EQ(Read(elsewhere), QByteArray("keep me"));
  EXPECT_FALSE(QFileInfo(LinuxStatusPath()).isSymLink());
  EXPECT_EQ(Read(LinuxStatusPath()), QByteArray("1\0", 2));
}

TEST_F(StatusFileTest, WithoutAPathNothingIsWrittenAndTheCodeIsKept) {
  StatusFile::WriteStatusToMessageFile(2);
  EXPECT_EQ(LastStatusCode, -1);
  // The switch leaves 3 as the last code, and the write of 0 without a path must not overwrite it.
  ASSERT_TRUE(CommandLineSwitches::ParseCommandLineText(R"(\l{3})"));
  StatusFile::WriteStatusToMessageFile(0);
  EXPECT_EQ(LastStatusCode, 3);
  EXPECT_TRUE(FolderEntries().isEmpty());
}

TEST_F(StatusFileTest, AMissingFolderIsNoFailure) {
  MessageFilePath = R"(C:\No Such Folder\status.txt)";
  StatusFile::WriteStatusToMessageFile(2);
  // With a path set, the code is kept even though no file could be written; the folder is not
  // created either.
  EXPECT_EQ(LastStatusCode, 2);
  EXPECT_FALSE(QFileInfo::exists(DriveC() + "/No Such Folder"));
}

TEST_F(StatusFileTest, AutomaticRunWaitsUntilTheProductTookTheFile) {
  AutoRun = true;
  MessageFilePath = WindowsStatusPath();
  StatusFile::WriteStatusToMessageFile(0);
  // The timer fires only while this thread processes events, so the wait must keep them running or
  // the file would never be removed.
  QTimer::singleShot(200, [this] { QFile::remove(LinuxStatusPath()); });
  QElapsedTimer clock;
  clock.start();
  StatusFile::WaitForMessageFileConsumed();
  EXPECT_FALSE(QFileInfo::exists(LinuxStatusPath()));
  EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(StatusFileTest, NoWaitAfterCodeTwoOrOutsideAnAutomaticRun) {
  MessageFilePath = WindowsStatusPath();
  // The two cases are code 2 in an automatic run and code 0 outside one. Both must return at once
  // and leave the file in place.
  for (bool autoRun : {true, false}) {
    AutoRun = autoRun;
    StatusFile::WriteStatusToMessageFile(autoRun ? 2 : 0);
    QElapsedTimer clock;
    clock.start();
    StatusFile::WaitForMessageFileConsumed();
    EXPECT_LT(clock.elapsed(), 500) << "autorun " << autoRun;
    EXPECT_TRUE(QFileInfo::exists(LinuxStatusPath()));
  }
}

TEST_F(StatusFileTest, DebugModeGivesUpAfterOneSecond) {
  DebugMode = true;
  AutoRun = true;
  MessageFilePath = WindowsStatusPath();
  StatusFile::WriteStatusToMessageFile(0);
  QElapsedTimer clock;
  clock.start();
  StatusFile::WaitForMessageFileConsumed();
  // Nobody removes the file here, so the wait ends by its time limit. The lower bound allows for
  // timer inaccuracy, the upper one for a slow machine.
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_TRUE(QFileInfo::exists(LinuxStatusPath()));
}

TEST_F(StatusFileTest, NotifiesTheProductWindowOnlyWhenThereIsOne) {
  WindowMessages::StartRecordingForTesting();
  StatusFile::NotifyCallingProduct();
  EXPECT_TRUE(WindowMessages::RecordedForTesting().isEmpty());

  ASSERT_TRUE(CommandLineSwitches::ParseCommandLineText(R"(\c{4242})"));
  StatusFile::NotifyCallingProduct();
  // The window number given in the switch, 4242, comes back as the first field of the one message
  // posted.
  const QList<WindowMessages::PostedMessage> expected{{4242, 7641, 105, StatusFile::NotificationMark}};
  EXPECT_EQ(WindowMessages::RecordedForTesting(), expected);
}

}  // namespace
