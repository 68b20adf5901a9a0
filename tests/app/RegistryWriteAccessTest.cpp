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

}  // namespace
