// The one seam between the program and its terminal: bytes in by a
// deadline, bytes out, the clock, the terminal's size and the signals that
// arrived. The real terminal implements it (terminal/tty_io); main hands it
// down; the tests hand a scripted fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the signal handlers have counted since the terminal was taken. They
// only count; the program compares with the counts it has acted on, so a
// signal that comes while it acts on the one before is never lost.
struct IoSignals {
  int stop = 0;            // the first SIGINT, SIGTERM, SIGHUP or SIGQUIT: the program is to end
  unsigned resizes = 0;    // SIGWINCH
  unsigned suspends = 0;   // SIGTSTP: the user asked to suspend
  unsigned continues = 0;  // SIGCONT: continued, by the shell or by someone else
};

enum class IoRead { Bytes, TimedOut, Interrupted, Gone };

class Io {
 public:
  virtual ~Io() = default;
  // Takes the terminal over: its modes raw, the signals noted. False, with
  // why set to one line for the user, when there is no terminal to take.
  virtual bool Take(std::string& why) = 0;
  // Gives the modes back as they were found, what was typed and not yet
  // read dropped first: no key meant for us runs in the shell afterwards.
  virtual void GiveBack() = 0;
  // The bytes a crash writes before it gives the modes back.
  virtual void SetCrashRestore(std::string_view bytes) = 0;
  // Stops the program as the user asked, the modes given back meanwhile;
  // returns once it is continued, the modes raw again.
  virtual void Suspend() = 0;
  // The modes raw again after someone else stopped and continued us.
  virtual void RawAgain() = 0;
  // Appends the bytes that arrive within timeoutMs (-1: as long as it
  // takes, 0: only what has come already). Interrupted: a signal came first.
  virtual IoRead Read(std::string& into, int timeoutMs) = 0;
  // Writes bytes, waiting while the terminal does not read, except once a
  // stop has come: then what the terminal does not take at once is dropped.
  // Returns how many it wrote or dropped: all of them, or fewer when keys
  // came while it waited, so that the caller can look at them (a signal key
  // must not wait for a terminal that has stopped reading).
  virtual std::size_t Write(std::string_view bytes) = 0;
  virtual int64_t NowMs() = 0;
  // The terminal's size; false when it cannot tell.
  virtual bool Size(int& cols, int& rows) = 0;
  // The descriptor of the terminal it owns, for what reads the terminal's
  // description by one (terminfo); -1 where there is none.
  virtual int Descriptor() = 0;
  virtual IoSignals Signals() = 0;
  // The signal a typed byte stands for (the terminal's intr, quit or susp
  // character, which the line does not make a signal of while the modes
  // are raw): SIGINT, SIGQUIT or SIGTSTP, 0 for any other byte.
  virtual int SignalOfKey(uint8_t byte) = 0;
  // The line's part of such a key, which it makes no signal of now: what
  // the terminal has not yet shown is dropped, as the line drops it (unless
  // the modes found say NOFLSH), so that what the program writes next is
  // not held up behind it; and a stop (SIGINT, SIGQUIT) is noted as the
  // signal's handler notes one: from now on Signals() has it, and what is
  // written does not wait for a terminal that does not read.
  virtual void SignalKey(int sig) = 0;
};
