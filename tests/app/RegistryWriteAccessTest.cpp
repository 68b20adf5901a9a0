// The write test of the machine-wide base key that decides whether the
// location dialog is loaded at all: a fresh text each time, written and read
// back through the real hives of a temporary prefix.
#include <gtest/gtest.h>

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
  // Six digits of the time of day, then the fraction as the language writes a Single.
  EXPECT_TRUE(QRegularExpression(R"(^([01]\d|2[0-3])[0-5]\d[0-5]\d(0|0\.\d{1,7}|\d(\.\d+)?E-\d\d)$)")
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

}  // namespace
