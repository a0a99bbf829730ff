// The user's terminal: it shows the screen memory and brings keys.
//
// Nothing is drawn to it but the screen memory, shown just before the
// program waits for a key. Until TerminalStart the program runs headless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/cells.h"
#include "terminal/input.h"
#include "terminal/io.h"
#include "files/stop.h"

// Takes over the terminal through io, in the charset of
// the locale and with the capabilities terminfo gives for TERM. False, with
// why set to one line for the user and nothing written to the terminal,
// when either is not a terminal or TERM names one that cannot be drawn on.
bool TerminalStart(Io& io, std::string& why);
// Whether the next TerminalStart asks for the mouse where the terminal has
// it (the default), or leaves it to the terminal, so that text can be
// selected (--no-mouse).
void TerminalUseMouse(bool wanted);
// Gives the terminal back as it was found: modes, colours, cursor, the
// main screen. Safe to call more than once.
void TerminalStop();
bool TerminalActive();

// Brings the terminal up to date with the screen memory and the cursor, as
// a video adapter scans it, a hidden cursor moved unseen to the focus; after
// a repaint the terminal shows the same memory again by itself.
void TerminalShow(const CellMemory& screen, const HardwareCursor& cursor, const FocusCell& focus);

// After TerminalStop: lines of CP866 text on the user's own screen in the
// colours of attr, each ended by a line end, then the colours reset.
void TerminalWriteLines(const std::string_view* text, int count, uint8_t attr);

// Acts on signals that arrived: SIGINT, SIGTERM and SIGHUP throw SignalStop,
// Ctrl-Z suspends, a resize repaints. Called before every key is taken, so a
// stop is prompt even while typed-ahead keys are waiting.
void TerminalTakeSignals();

// How long an Esc waits for the rest of a key, in milliseconds, from the
// value of ESCDELAY as curses programs take it: 25 when unset or not a number.
int EscWaitMs(const char* escdelay);

// The columns (1-based) of the cursor position reports (ESC [ row ; col R)
// in input, taken out of it; the rest stays as it was, in order.
std::vector<int> TakeCursorReports(std::string& input);

struct TerminalCaps;
struct Charset;
// What the start-up probe of the widths writes first: from the row's first
// column a Cyrillic letter alone, then the cursor report (cursorReport,
// terminfo's u7), and the same for the frames' line where the charset holds
// it (from the line-drawing set it is the terminal's own one-cell glyph).
// Empty where the terminal has no report.
std::string WidthProbe(const std::string& cursorReport, const Charset& charset);
// What the start-up probe of the repeat writes next: from the row's first column
// a glyph and one repeat, then the cursor report, for a multibyte glyph
// where the charset is multibyte and for an ASCII one. Empty where the
// terminal has no repeat or no report.
std::string RepeatProbe(const TerminalCaps& caps, const std::string& cursorReport, bool multibyte);

// Reads what the terminal has sent and appends the key bytes it makes to
// keys, and its clicks (on the screen's cells) and pastes to records, each
// with the count of key bytes before it. With block set it waits until
// there is at least one of either; without, it takes only what has come.
void TerminalReadInput(bool block, std::string& keys, std::vector<InputRecord>& records);
