// The script host's hook between events and its hang time.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios_keyboard.h"
#include "platform/dos.h"
#include "tests/support/fixture.h"

namespace {

using ScriptHostHookTest = ProgramTest;

// The hook runs once before each keystroke, with the keys before it read and
// the program waiting, and once when the run settles.
TEST_F(ScriptHostHookTest, TheHookRunsBetweenEventsWithThePreviousOnesRead) {
  std::vector<char> read;
  std::vector<std::size_t> read_at_hook;
  host.type("abc");
  host.set_between_events_hook([&] { read_at_hook.push_back(read.size()); });
  const ScriptRun run = host.run([&] {
    for (;;) {
      read.push_back(static_cast<char>(bios_key_read().character));
    }
  });
  EXPECT_FALSE(run.hung);
  EXPECT_EQ(read, (std::vector<char>{'a', 'b', 'c'}));
  EXPECT_EQ(read_at_hook, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// A program that only reads the clock, with a key still to come, is stuck.
TEST_F(ScriptHostHookTest, AProgramThatStopsWaitingForInputHangsTheRun) {
  host.type("a");
  host.set_hang_ms(5'000);
  const ScriptRun run = host.run([] {
    for (;;) {
      dos_clock_ms();
    }
  });
  EXPECT_TRUE(run.hung);
  EXPECT_FALSE(host.script_done());
  EXPECT_LE(host.now_ms(), 5'100);
}

}  // namespace
