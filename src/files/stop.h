// How a stop signal ends the program from anywhere below main.
#pragma once

// Thrown when SIGINT, SIGTERM, SIGHUP or SIGQUIT arrived (or the terminal went away);
// main ends the program with 128 + signal.
struct SignalStop {
  int signal;
};

// The stop signal that has arrived and not yet been acted on, 0 when none.
// Waits that can last (a lock wait, a retried read) ask it between tries,
// through the file calls' table (files/file_calls.h), where the tests put one
// of their own.
int PendingStopSignal();

// Notes a stop the program takes itself (the terminal's Ctrl-C or Ctrl-\,
// read as a key), as the handler notes a signal; the first stop stays.
void NoteStopSignal(int sig);

// SIGINT, SIGTERM, SIGHUP and SIGQUIT only noted, for PendingStopSignal, so
// that a save under way finishes and a lock wait ends; the menu's terminal
// and a command alike catch them so.
void CatchStopSignals();

// A descriptor the handler writes a byte to when a stop signal comes, so
// that a wait on it (the terminal's key wait) ends at once; -1 for none.
void WakeOnStop(int fd);
