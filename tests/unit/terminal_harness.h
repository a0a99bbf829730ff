// The terminal layer on a scripted terminal (FakeIo) of the test's own:
// xterm's terminfo entry, no ESCDELAY, and after every test the terminal
// let go and the program's terminal settings back as they start.
#pragma once

#include <cstdlib>

#include "fake_io.h"
#include "harness.h"
#include "terminal/terminal.h"
#include "text/charset.h"

class ScriptedTerminalTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setenv("TERM", "xterm-256color", 1);
    unsetenv("ESCDELAY");
  }
  void TearDown() override {
    TerminalStop();
    TerminalUseMouse(true);
    unsetenv("ESCDELAY");
    SetActiveCharset(BuildCharset("UTF-8", ""));
    ProgramTest::TearDown();
  }
  FakeIo io;
};
