#include <gtest/gtest.h>

#include "core/Variant.h"
#include "core/VbRuntime.h"

TEST(Variant, WholeNumbersRoundHalfToEven) {
  EXPECT_EQ(*Variant(2.5).ToLong(), 2);
  EXPECT_EQ(*Variant(3.5).ToLong(), 4);
  EXPECT_EQ(*Variant(-2.5).ToLong(), -2);
  EXPECT_FALSE(Variant(40000).ToInteger().has_value());
  EXPECT_FALSE(Variant(256).ToByte().has_value());
  EXPECT_EQ(*Variant(true).ToLong(), -1);
}
