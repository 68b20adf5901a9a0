// The per-user lock of a running copy: taken once per process, seen from
// here when another process holds it, and free again when that one dies.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/InstanceLock.h"
#include "platform/Wait.h"
#include "support/LockHolder.h"
#include "support/TemporaryPrefix.h"

namespace {

TEST(InstanceLock, AnotherHolderIsSeenUntilItDies) {
  if (!LockHolder::Available()) GTEST_SKIP() << "no flock tool";
  TemporaryPrefix prefix;
  ASSERT_TRUE(prefix.IsValid());
  EXPECT_FALSE(InstanceLock::HeldByAnotherProcess());

  LockHolder other;
  ASSERT_TRUE(other.Start(VirtualDrive::PrefixFolder() + QStringLiteral("/locks/utility-%1.lock").arg(::getuid())));
  ASSERT_TRUE(Wait::PumpUntil([] { return InstanceLock::HeldByAnotherProcess(); }, 10000));
  EXPECT_FALSE(InstanceLock::Take());

  other.End();
  EXPECT_FALSE(InstanceLock::HeldByAnotherProcess());
  EXPECT_TRUE(InstanceLock::Take());
  // Our own lock is not another copy, and taking it again changes nothing.
  EXPECT_FALSE(InstanceLock::HeldByAnotherProcess());
  EXPECT_TRUE(InstanceLock::Take());
}

}  // namespace
