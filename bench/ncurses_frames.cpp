#include "ncurses_frames.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "cell_check.h"
#include "headless_screen.h"
#include "pty_session.h"
#include "screen/screen.h"
#include "vterm_screen.h"
// terminfo last: its macros (tab, clear, lines) would shadow the names above.
#include <curses.h>
#include <term.h>
#undef clear
#undef lines
#undef columns

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

// Both programs run in the same UTF-8 locale, so that ncurses sends the
// glyphs as ours does.
const std::vector<std::string> kLocale = {"LC_ALL=C.UTF-8"};

// What the bench needs of TERM's entry: the arrow keys the terminal sends
// (in the keypad's mode, which both programs set), and how it shows colours.
struct TermFacts {
  std::string down, up;
  ViewOptions view;
};

TermFacts FactsOf(const char* term) {
  TERMINAL* const was = cur_term;  // the bench's own entry stays in use afterwards
  TermFacts t;
  int err = 0;
  if (setupterm(const_cast<char*>(term), -1, &err) == 0) {
    auto cap = [](const char* name) {
      const char* v = tigetstr(const_cast<char*>(name));
      return v != nullptr && v != reinterpret_cast<char*>(-1) ? std::string(v) : std::string();
    };
    t.down = cap("kcud1");
    t.up = cap("kcuu1");
    t.view.colors16 = tigetnum(const_cast<char*>("colors")) >= 16;
    t.view.blink = !cap("blink").empty();
    del_curterm(cur_term);
  }
  set_curterm(was);
  return t;
}

// One step of the script: the keys as the terminal sends them, the same
// keys as the program's keyboard gets them, and the frame's name where it
// is one of those compared (empty: a step on the way).
struct Step {
  std::string name, keys, pcKeys;
};

std::vector<Step> Script(const TermFacts& t) {
  std::vector<Step> s = {{"first screen", "", ""},
                         {"a Down in the menu", t.down, "\0P"s},
                         {"", t.up, "\0H"s},
                         {"the form over the menu", "\r", "\r"},
                         {"a typed character", "a", "a"}};
  for (int i = 0; i < 6; ++i) s.push_back({"", "\r", "\r"});  // through the other inputs to the pick list
  s.push_back({"the save question", "\r", "\r"});
  s.push_back({"the menu again", "n", "n"});
  return s;
}

struct Frame {
  CellMemory cells;
  HardwareCursor cursor;
  FocusCell focus;
  // Where the terminal's cursor must stand: the hardware cursor's cell, or
  // the focus while it is hidden (nowhere in particular without one).
  bool Placed() const { return !cursor.Hidden() || focus.Set(); }
  int X() const { return cursor.Hidden() && focus.Set() ? focus.x : cursor.x; }
  int Y() const { return cursor.Hidden() && focus.Set() ? focus.y : cursor.y; }
};

// The frame after each step, from the program's own screen memory.
std::vector<Frame> FramesOf(const fs::path& dir, const std::vector<Step>& script) {
  std::vector<Frame> frames;
  std::string keys;
  for (const Step& step : script) {
    keys += step.pcKeys;
    frames.push_back({ScreenAfter(dir, keys), Cursor, Focus});
  }
  return frames;
}

void WriteFrames(const fs::path& file, const std::vector<Frame>& frames) {
  std::ofstream out(file, std::ios::binary);
  for (const Frame& f : frames) {
    out.write(reinterpret_cast<const char*>(f.cells.data()), f.cells.size());
    const char cursor[3] = {static_cast<char>(f.X()), static_cast<char>(f.Y()),
                            static_cast<char>(f.cursor.Hidden() ? 0 : 1)};
    out.write(cursor, 3);
  }
}

// Why the terminal does not show the frame, or empty where it does.
std::string PictureDiffers(const VtermScreen& term, const Frame& f, const ViewOptions& view) {
  const std::vector<std::string> wrong = WrongCells(term, f.cells, view);
  if (!wrong.empty()) return std::to_string(wrong.size()) + " cells differ, first " + wrong.front();
  if (term.CursorVisible() == f.cursor.Hidden()) return "the cursor is shown where it is hidden, or hidden where shown";
  if (f.Placed() && (term.CursorX() != f.X() || term.CursorY() != f.Y()))
    return std::string(f.cursor.Hidden() ? "the hidden cursor" : "the cursor") + " stands at " +
           std::to_string(term.CursorX()) + "," + std::to_string(term.CursorY());
  return "";
}

// Sends keys and waits until the program has answered and gone quiet; the bytes it sent.
std::string Answer(PtySession& p, const std::string& keys, std::chrono::milliseconds quiet = 30ms) {
  const std::size_t from = p.OutputSize();
  p.Send(keys);
  p.WaitFor("", from, 2s);
  p.WaitQuiet(quiet);
  return p.Output().substr(from);
}

// A program's bytes for each step, and for each why its picture differs (empty: it does not).
struct Stream {
  std::vector<std::size_t> bytes;
  std::vector<std::string> differs;
};

Stream Run(const std::vector<std::string>& argv, const fs::path& dir, const char* term, bool answers,
           const std::vector<Step>& script, const std::vector<Frame>& frames, const ViewOptions& view) {
  PtySession p(argv, dir.string(), kScreenWidth, kScreenHeight, term, kLocale, answers);
  VtermScreen screen;
  Stream s;
  for (std::size_t k = 0; k < script.size(); ++k) {
    std::string out;
    if (k == 0) {
      p.WaitFor("", 0, 5s);
      p.WaitQuiet(150ms);
      out = p.Output();
    } else {
      out = Answer(p, script[k].keys);
    }
    screen.Feed(out);
    s.bytes.push_back(out.size());
    s.differs.push_back(PictureDiffers(screen, frames[k], view));
  }
  p.Send("\x1b");
  p.Wait();
  return s;
}

// whiptail's bytes for its screens that are like ours: the first screen of
// an eight-item menu, a Down in it, and the first character typed into an
// input box. Nothing where it is not installed.
struct WhiptailFrames {
  std::optional<std::size_t> menu, down, typed;
};

WhiptailFrames Whiptail(const fs::path& dir, const char* term, const TermFacts& t) {
  if (std::system("command -v whiptail >/dev/null 2>&1") != 0) return {};
  WhiptailFrames w;
  std::vector<std::string> menu = {"whiptail", "--menu", "Menu", "18", "40", "8"};
  for (int i = 1; i <= 8; ++i) {
    menu.push_back(std::to_string(i));
    menu.push_back("item " + std::to_string(i));
  }
  {
    PtySession p(menu, dir.string(), kScreenWidth, kScreenHeight, term, kLocale);
    p.WaitFor("item 8", 0, 3s);
    p.WaitQuiet(100ms);
    w.menu = p.OutputSize();
    w.down = Answer(p, t.down).size();
    p.Send("\x1b");
    p.Wait();
  }
  PtySession p({"whiptail", "--inputbox", "Name", "10", "40"}, dir.string(), kScreenWidth, kScreenHeight, term,
               kLocale);
  p.WaitFor("Name", 0, 3s);
  p.WaitQuiet(100ms);
  w.typed = Answer(p, "a").size();
  p.Send("\x1b");
  p.Wait();
  return w;
}

std::string Num(double v, int decimals = 0) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

// whiptail's bytes for the frame of that name, and whether its screen is
// alike: its first screen is a menu as ours is. Its Down and its typed
// character change other cells (a bar of eight ASCII cells where ours has
// sixteen Cyrillic ones; one cell where ours also moves the marker after
// the character), so they stand beside ours as figures only.
struct WhiptailFigure {
  std::optional<std::size_t> bytes;
  bool alike = false;
};
WhiptailFigure WhiptailFor(const std::string& name, const WhiptailFrames& w) {
  if (name == "first screen") return {w.menu, true};
  if (name == "a Down in the menu") return {w.down, false};
  if (name == "a typed character") return {w.typed, false};
  return {};
}

}  // namespace

std::vector<FrameRow> FramesBesideNcurses(const std::string& binary, const std::string& peer,
                                          const fs::path& scratch, const char* term) {
  const fs::path dir = scratch / ("frames-" + std::string(term));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const TermFacts facts = FactsOf(term);
  const std::vector<Step> script = Script(facts);
  const std::vector<Frame> frames = FramesOf(dir, script);
  const fs::path file = dir / "frames.bin";
  WriteFrames(file, frames);

  const Stream ours = Run({binary}, dir, term, true, script, frames, facts.view);
  const Stream theirs = Run({peer, file.string()}, dir, term, false, script, frames, facts.view);
  const WhiptailFrames whiptail = Whiptail(dir, term, facts);

  std::vector<FrameRow> rows;
  std::size_t ourTotal = 0, theirTotal = 0;
  bool allCounted = true;
  for (std::size_t k = 0; k < script.size(); ++k) {
    const std::string& name = script[k].name;
    if (name.empty()) continue;
    const WhiptailFigure w = WhiptailFor(name, whiptail);
    const bool compared = w.bytes && w.alike;
    FrameRow row;
    row.figure = name + ", bytes, TERM=" + term + ": ours / ncurses" + (w.bytes ? " / whiptail" : "");
    row.target = compared ? "<= ncurses's and whiptail's" : "<= ncurses's";
    if (!ours.differs[k].empty() || !theirs.differs[k].empty()) {
      // A count on a wrong picture is worth nothing: none is given.
      row.measured = "not counted: " + std::string(ours.differs[k].empty() ? "ncurses's" : "our") +
                     " picture differs (" + (ours.differs[k].empty() ? theirs.differs[k] : ours.differs[k]) + ")";
      row.holds = false;
      allCounted = false;
    } else {
      const std::size_t a = ours.bytes[k], b = theirs.bytes[k];
      row.measured = Num(double(a)) + " / " + Num(double(b)) + " (" + Num(double(b) / double(a), 2) + " x ours)" +
                     (w.bytes ? " / " + Num(double(*w.bytes)) + (w.alike ? "" : " (another screen)") : "");
      row.holds = a <= b && (!compared || a <= *w.bytes);
      ourTotal += a;
      theirTotal += b;
    }
    rows.push_back(row);
  }
  if (allCounted)
    rows.push_back({"all six frames, bytes, TERM="s + term + ": ours / ncurses",
                    Num(double(ourTotal)) + " / " + Num(double(theirTotal)) + " (" +
                        Num(double(theirTotal) / double(ourTotal), 2) + " x ours)",
                    "", std::nullopt});
  return rows;
}
