// The user's terminal: it shows the screen memory and brings keys.
//
// Nothing is drawn to it but the screen memory, shown just before the
// program waits for a key. Until TerminalStart the program runs headless.
#pragma once

#include <string>

// Thrown out of a key wait when SIGINT, SIGTERM or SIGHUP arrived (or the
// terminal went away); main ends the program with 128 + signal.
struct SignalStop {
  int signal;
};

// Takes over the terminal on standard input and output. False when either
// is not a terminal.
bool TerminalStart();
// Gives the terminal back as it was found: modes, colours, cursor, the
// main screen. Safe to call more than once.
void TerminalStop();
bool TerminalActive();

// Brings the terminal up to date with the screen memory and the cursor.
void TerminalShow();

// Acts on signals that arrived: SIGINT, SIGTERM and SIGHUP throw SignalStop,
// Ctrl-Z suspends, a resize repaints. Called before every key is taken, so a
// stop is prompt even while typed-ahead keys are waiting.
void TerminalTakeSignals();

// Reads what the terminal has sent and queues the keys it makes. With block
// set it waits until at least one key byte is queued.
void TerminalReadKeys(bool block);
