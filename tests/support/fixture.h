// The fixture of every test that touches the program or the emulated PC: a
// fresh PC, the program's globals at their initial values, and a script host.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/main_cycle.h"
#include "host/script/script_host.h"
#include "platform/pc.h"

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc_attach_host(nullptr);
    pc_reset();
    program_reset();
  }
  void TearDown() override { pc_attach_host(nullptr); }

  // Runs the whole program with these arguments (the program name first).
  ScriptRun run_program(std::initializer_list<const char*> arguments = {"quorvex"}) {
    std::vector<const char*> argv(arguments);
    return host.run([&] { program_entry(static_cast<int>(argv.size()), argv.data()); });
  }

  ScriptHost host;
};
