// The fixture base of core-level tests: a fresh prefix (PrefixTest) and the
// core's process-wide state as a new process has it (folders not yet looked
// for, no string table or overrides loaded, no process values or switches),
// before the test and again after it. Header-only because the test support
// library links only the platform layer; the test programs that include it
// link core.
#pragma once
#include "core/CommandLineSwitches.h"
#include "core/ConstantsModule.h"
#include "core/ProcessValues.h"
#include "core/StringTable.h"
#include "support/TemporaryPrefix.h"

class CorePrefixTest : public PrefixTest {
 protected:
  void SetUp() override {
    PrefixTest::SetUp();
    ResetCoreState();
  }
  void TearDown() override { ResetCoreState(); }

 private:
  static void ResetCoreState() {
    ConstantsModule::ResetForTesting();
    StringTable::ResetForTesting();
    ProcessValues::ResetForTesting();
    CommandLineSwitches::ResetForTesting();
  }
};
