// The per-user lock of a running copy: taken once per process, seen from
// here when another process holds it, and free again when that one dies.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/Wait.h"
#include "platform/files/InstanceLock.h"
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
  EXPECT_EQ(InstanceLock::Take(), InstanceLock::Claim::HeldByAnotherCopy);
  // A link of the self-update chain never takes over another copy's lock.
  EXPECT_FALSE(InstanceLock::TakeInChain());

  other.End();
  EXPECT_FALSE(InstanceLock::HeldByAnotherProcess());
  EXPECT_EQ(InstanceLock::Take(), InstanceLock::Claim::Taken);
  // Our own lock is not another copy, and taking it again changes nothing.
  EXPECT_FALSE(InstanceLock::HeldByAnotherProcess());
  EXPECT_EQ(InstanceLock::Take(), InstanceLock::Claim::Taken);
  EXPECT_TRUE(InstanceLock::TakeInChain());
}

}  // namespace
