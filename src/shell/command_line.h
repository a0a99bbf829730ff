// The program's arguments: none, or "--" alone, runs the menu, and so does
// --no-mouse, which leaves the mouse to the terminal; --help and --version
// answer on standard output; "add", "import", "list" and "check" start a
// command (src/script); anything else is a usage error.
#pragma once

struct CommandLine {
  enum class Action { Menu, Answered, Command } action = Action::Menu;
  int status = 0;   // Answered: the exit status
  int command = 0;  // Command: where its word stands in argv
  bool mouse = true;  // Menu: false with --no-mouse
};

// What the arguments ask for. Answering writes nothing to the terminal but
// plain lines on stdout or stderr: 0 after --help or --version, 2 after a
// usage error, the I/O error number when standard output cannot be written.
CommandLine ReadCommandLine(int argc, char* const* argv);
