// Windows wildcards and attributes over a real folder of a temporary prefix.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "platform/files/FileSystem.h"
#include "support/TemporaryPrefix.h"

namespace {

using namespace FileSystem;

// Matching ignores case and must cover the whole name: run.bat.old fails *.bat because text is
// left over after the match. A pattern ending in .* also accepts a name with no dot, so notes
// matches notes.* while notes2 does not. A question mark takes exactly one character, so the empty
// name fails, and square brackets stand for themselves, unlike in shell patterns.
TEST(FileSystemWildcards, FollowTheWindowsRules) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"readme.txt", "*.*", true},
      {"README", "*.*", true},
      {"a.tar.gz", "*.*", true},
      {"Patch1.EXE", "patch?.exe", true},
      {"Patch12.exe", "patch?.exe", false},
      {"run.bat", "*.bat", true},
      {"run.bat.old", "*.bat", false},
      {"donenotify.txt", "DONENOTIFY.TXT", true},
      {"notes", "notes.*", true},
      {"notes2", "notes.*", false},
      {"x", "?", true},
      {"", "?", false},
      {"abc", "a*c*", true},
      {"[x]", "[x]", true},
      {"ax", "[x]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
}

// Each test gets a fresh C:\Work in its own prefix. Files are made through Linux paths and then
// examined through Windows paths, so the path mapping is exercised too.
class FileSystemTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(Folder()));
  }
  QString Folder() const { return DriveC() + "/Work"; }
  void Write(const QString& name) {
    QFile f(Folder() + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
};

TEST_F(FileSystemTest, AttributesAndListings) {
  Write("plain.txt");
  Write("locked.txt");
  // Without any write bit the file must show as read-only. Both links are made after this, so
  // filelink points at a read-only target.
  ASSERT_EQ(::chmod(QFile::encodeName(Folder() + "/locked.txt").constData(), 0444), 0);
  Write(".hidden");
  ASSERT_TRUE(QDir().mkdir(Folder() + "/Sub"));
  ASSERT_TRUE(QFile::link(Folder() + "/Sub", Folder() + "/sublink"));
  ASSERT_TRUE(QFile::link(Folder() + "/locked.txt", Folder() + "/filelink"));
  // A socket stands for the files Windows marks as system files.
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketPath = QFile::encodeName(Folder() + "/sock");
  // Strictly less, because the copy below brings no terminator: the zeroed address must keep at
  // least one zero byte after the path.
  ASSERT_LT(socketPath.size(), static_cast<int>(sizeof address.sun_path));
  std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(s);

  EXPECT_EQ(GetAttr(R"(C:\Work\plain.txt)"), vbArchive);
  EXPECT_EQ(GetAttr(R"(C:\WORK\LOCKED.TXT)"), vbArchive | vbReadOnly);
  EXPECT_EQ(GetAttr(R"(C:\Work\.hidden)"), vbArchive | vbHidden);
  EXPECT_EQ(GetAttr(R"(C:\Work\Sub)"), vbDirectory);
  // A link to a folder counts as a folder, whereas a link to a file is judged by itself.
  EXPECT_EQ(GetAttr(R"(C:\Work\sublink)"), vbDirectory);
  EXPECT_EQ(GetAttr(R"(C:\Work\filelink)"), vbArchive);  // the link itself, not its target
  EXPECT_EQ(GetAttr(R"(C:\Work\sock)"), vbArchive | vbSystem);
  EXPECT_EQ(GetAttr(R"(C:\Work\missing)"), std::nullopt);

  // With vbNormal, read-only files are still listed, but hidden files, system files and folders
  // stay out until their flag is given. The flags add to the plain files and do not replace them.
  EXPECT_EQ(Dir(R"(C:\Work\*.*)", vbNormal), (QStringList{"filelink", "locked.txt", "plain.txt"}));
  // The order ignores case: by byte value, Sub would come before filelink.
  EXPECT_EQ(Dir(R"(C:\Work\*)", vbDirectory), (QStringList{"filelink", "locked.txt", "plain.txt", "Sub", "sublink"}));
  EXPECT_EQ(Dir(R"(C:\Work\*)", vbHidden | vbSystem),
            (QStringList{".hidden", "filelink", "locked.txt", "plain.txt", "sock"}));
  // A pattern without wildcards names the folder itself, not its content, and the answer has the
  // spelling on disk.
  EXPECT_EQ(Dir(R"(C:\work\SUB)", vbDirectory), QStringList{"Sub"});
  EXPECT_TRUE(Dir(R"(C:\Nowhere\*.*)", vbDirectory).isEmpty());
}

TEST_F(FileSystemTest, ChangesAndDeletionsNeverReachThroughALink) {
  Write("target.txt");
  const QByteArray target = QFile::encodeName(Folder() + "/target.txt");
  ASSERT_EQ(::chmod(target.constData(), 0444), 0);
  ASSERT_TRUE(QFile::link(Folder() + "/target.txt", Folder() + "/link.txt"));
  ASSERT_TRUE(QDir().mkdir(Folder() + "/Sub"));

  // The call succeeds, yet the target must keep mode 0444. A plain chmod on the link's path would
  // follow it and make the target writable.
  EXPECT_TRUE(SetAttr(R"(C:\Work\link.txt)", vbNormal));
  struct stat st;
  ASSERT_EQ(::stat(target.constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);

  EXPECT_TRUE(SetAttr(R"(C:\Work\target.txt)", vbNormal));
  EXPECT_EQ(GetAttr(R"(C:\Work\target.txt)"), vbArchive);
  EXPECT_TRUE(SetAttr(R"(C:\Work\target.txt)", vbReadOnly));
  EXPECT_EQ(GetAttr(R"(C:\Work\target.txt)"), vbArchive | vbReadOnly);

  EXPECT_TRUE(Kill(R"(C:\Work\link.txt)"));
  EXPECT_TRUE(QFile::exists(Folder() + "/target.txt"));
  // Kill removes files only, so even an empty folder is refused and stays.
  EXPECT_FALSE(Kill(R"(C:\Work\Sub)"));
  EXPECT_TRUE(QDir(Folder() + "/Sub").exists());

  EXPECT_TRUE(MkDir(R"(C:\Work\New)"));
  EXPECT_FALSE(MkDir(R"(C:\Work\New)"));
  // Missing parents are not created, unlike with the mkpath of the set-up.
  EXPECT_FALSE(MkDir(R"(C:\Work\No\Parent)"));
}

}  // namespace
