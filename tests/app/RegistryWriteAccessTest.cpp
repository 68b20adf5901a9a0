// The write test of the machine-wide base key that decides whether the
// location dialog is loaded at all: a fresh text each time, written and read
// back through the real hives of a temporary prefix; and the cause it names
// when the write fails: the read-only mark, a full disk, a read-only one.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QFile>
#include <QRegularExpression>

#include "app/StartupModule.h"
#include "core/RegistryModule.h"
#include "support/TemporaryPrefix.h"

namespace {

const QString PermisTest = QStringLiteral(R"(HKLM\Software\Ostrevia\Vaskor\PERMISTEST)");

QString Stored() {
  return RegistryModule::GetValueFromRegistry(PermisTest, VarType::String, false, Variant(QStringLiteral("<missing>")))
      .AsString();
}

TEST(HasRegistryWriteAccess, WritesAFreshTimeAndFractionAndReadsItBack) {
  TemporaryPrefix prefix;
  ASSERT_TRUE(prefix.IsValid());
  ASSERT_TRUE(StartupModule::HasRegistryWriteAccess());
  const QString first = Stored();
  // Six digits of the time of day, then the fraction as the language writes a
  // Single: seven significant digits without trailing zeros, so a fraction
  // below 0.1 has up to three more places ("0.009787696"), and one below
  // 0.0001 takes the exponent form ("9.787696E-05"); a fraction that rounds
  // up in single precision reads "1".
  EXPECT_TRUE(QRegularExpression(
                  R"(^([01]\d|2[0-3])[0-5]\d[0-5]\d(0|1|0\.0{0,3}[1-9](\d{0,5}[1-9])?|[1-9](\.\d{0,5}[1-9])?E-\d\d)$)")
                  .match(first)
                  .hasMatch())
      << first.toStdString();
  ASSERT_TRUE(StartupModule::HasRegistryWriteAccess());
  EXPECT_NE(Stored(), first);
}

TEST(HasRegistryWriteAccess, IsFalseWhenTheMachineHiveIsReadOnly) {
  TemporaryPrefix prefix;
  ASSERT_TRUE(prefix.IsValid());
  {
    QFile mark(VirtualDrive::PrefixFolder() + "/machine.readonly");
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  }
  EXPECT_FALSE(StartupModule::HasRegistryWriteAccess());
  QFile::remove(VirtualDrive::PrefixFolder() + "/machine.readonly");
  EXPECT_EQ(Stored(), "<missing>");
}

TEST(HasRegistryWriteAccess, NamesTheReadOnlyMarkAsItsCause) {
  TemporaryPrefix prefix;
  ASSERT_TRUE(prefix.IsValid());
  QFile mark(VirtualDrive::PrefixFolder() + "/machine.readonly");
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  QString cause;
  EXPECT_FALSE(StartupModule::HasRegistryWriteAccess(&cause));
  EXPECT_TRUE(cause.contains("(machine.readonly)")) << cause.toStdString();
}

// A prefix folder on a small file system of its own, as a full or read-only
// disk is; it needs the right to mount, and the test is skipped without it.
class SmallDisk {
 public:
  explicit SmallDisk(const QString& folder) : folder_(QFile::encodeName(folder)) {
    mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.constData(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  // Writes a filler file until the disk refuses.
  void Fill() const {
    QFile filler(QFile::decodeName(folder_) + "/filler");
    if (!filler.open(QIODevice::WriteOnly)) return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // What is left is less than a block: fill it byte by byte.
    while (filler.write("x", 1) == 1 && filler.flush()) {
    }
  }
  bool MakeReadOnly() const {
    return ::mount(nullptr, folder_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }

 private:
  QByteArray folder_;
  bool mounted_ = false;
};

TEST(HasRegistryWriteAccess, NamesAFullOrReadOnlyDiskAsItsCause) {
  TemporaryPrefix prefix;
  ASSERT_TRUE(prefix.IsValid());
  SmallDisk disk(prefix.Path());
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
  ASSERT_TRUE(StartupModule::HasRegistryWriteAccess());
  disk.Fill();
  QString cause;
  EXPECT_FALSE(StartupModule::HasRegistryWriteAccess(&cause));
  EXPECT_EQ(cause, "no space left on the disk for " + prefix.Path() + "/system.reg") << cause.toStdString();
  ASSERT_TRUE(disk.MakeReadOnly());
  EXPECT_FALSE(StartupModule::HasRegistryWriteAccess(&cause));
  EXPECT_EQ(cause, prefix.Path() + " is on a read-only file system");
}

}  // namespace
