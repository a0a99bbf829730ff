// What terminfo says of the terminal in use, and the locale's charset.
//
// Nothing here writes to the terminal or guesses: every string the terminal
// layer later sends comes from the entry of TERM (without its padding), a
// few with the ANSI form as the fallback where an entry lacks them, and the
// glyphs go out in the locale's charset, the line-drawing set where it
// lacks one. A terminal that cannot place the cursor, or a charset without
// the Cyrillic letters of the labels, is refused with one line saying why.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <curses.h>
#include <term.h>

#include "text/charset.h"
#include "terminal/terminal_state.h"

namespace {

// A terminfo string without its padding ($<5>): a terminal on a pty needs none.
std::string Cap(const char* name, const char* fallback) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return fallback;
  std::string out;
  for (const char* p = s; *p;) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end + 1;
        continue;
      }
    }
    out += *p++;
  }
  return out;
}

bool Flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }
int Number(const char* name) { return tigetnum(const_cast<char*>(name)); }

// Whether the process has used up its file descriptors (ulimit -n), which
// makes terminfo look absent.
bool NoDescriptorLeft() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) close(fd);
  return fd < 0 && (errno == EMFILE || errno == ENFILE);
}

// The entry of TERM loaded, read by fd (-1: by the name alone); false with
// why when there is none, or it describes no full-screen terminal.
bool LoadEntry(const std::string& name, int fd, std::string& why) {
  int err = 0;
  if (cur_term != nullptr) del_curterm(cur_term);  // a terminal taken before: its description goes
  if (name.empty()) {
    why = "kestrel-util: TERM is not set; set it to the terminal in use (xterm-256color, linux, ...)";
    return false;
  }
  if (setupterm(nullptr, fd, &err) != 0) {
    why = NoDescriptorLeft()
              ? "kestrel-util: cannot read the description of terminal \"" + name + "\": no file descriptor is left (too many open files)"
              : "kestrel-util: terminal \"" + name + "\" is not known (no terminfo entry); set TERM to the terminal in use";
    return false;
  }
  if (Cap("cup", "").empty() || Flag("hc")) {
    why = "kestrel-util: terminal \"" + name +
          "\" cannot place the cursor; run it in a full-screen terminal, or fill a form line by line here: "
          "kestrel-util add KIND";
    del_curterm(cur_term);
    return false;
  }
  return true;
}

// Colours, or the attributes that stand in for them; the cursor's
// visibility; the strings for taking over and giving back.
void ReadLooks(TerminalState& terminal) {
  TerminalCaps& caps = terminal.caps;
  const int colors = Number("colors");
  caps.mono = colors < 8 || Cap("setaf", "").empty() || Cap("setab", "").empty();
  caps.colors16 = colors >= 16;
  caps.blinkOn = Cap("blink", "");
  caps.blink = !caps.blinkOn.empty();
  caps.bold = Cap("bold", "");
  caps.reverse = Cap("rev", "");
  caps.underline = Cap("smul", "");
  caps.sgr0 = Cap("sgr0", "\x1b[m");
  caps.showCursor = Cap("cnorm", "\x1b[?25h");
  caps.hideCursor = Cap("civis", "\x1b[?25l");
  const std::string altScreen = Cap("smcup", "");
  terminal.hasAltScreen = !altScreen.empty();
  terminal.enter = altScreen + Cap("smkx", "");
  terminal.leave = Cap("rmkx", "") + Cap("rmcup", "");
}

// What the locale's own character tables (wcwidth) make two cells wide of
// the glyphs the picture is drawn with. Glyphs the charset lacks count for
// nothing: they are drawn from the terminal's line-drawing set.
WideGlyphs WideInLocale() {
  WideGlyphs wide;
  constexpr uint8_t kLinesAndShade[] = {kGlyphFrameTopLeft,    kGlyphFrameTopRight, kGlyphFrameBottomLeft,
                                        kGlyphFrameBottomRight, kGlyphFrameAcross,   kGlyphFrameDown,
                                        kGlyphLightShade};
  for (const uint8_t b : kLinesAndShade) wide.frames |= wcwidth(static_cast<wchar_t>(Cp866Glyph[b])) == 2;
  for (int b = 0x80; b < 256; ++b) {
    const char32_t g = Cp866Glyph[b];
    if (g >= 0x400 && g <= 0x4FF) wide.cyrillic |= wcwidth(static_cast<wchar_t>(g)) == 2;
  }
  return wide;
}

// The charset of the locale, with the line-drawing set for what it lacks,
// made the active one; false with why when it cannot show the labels, or
// its locale makes them or the frames two cells wide.
bool ReadCharset(TerminalState& terminal, std::string& why) {
  TerminalCaps& caps = terminal.caps;
  caps.smacs = Cap("smacs", "");
  caps.rmacs = Cap("rmacs", "");
  const std::string acsc = caps.smacs.empty() ? "" : Cap("acsc", "");
  const std::string codeset = LocaleCodeset();
  const bool utf8 = codeset == "UTF-8";  // holds every glyph: nothing to ask iconv
  if (!utf8 && !CharsetKnown(codeset)) {
    why = "kestrel-util: the locale's charset " + codeset + " is not known to iconv; use a locale in UTF-8, KOI8-R, CP1251 or the like";
    return false;
  }
  if (!utf8 && !CharsetHasCyrillic(codeset)) {
    why = "kestrel-util: the locale's charset " + codeset + " has no Cyrillic letters; use a locale in UTF-8, KOI8-R, CP1251 or the like";
    return false;
  }
  if (const WideGlyphs wide = WideInLocale(); wide.Any()) {
    why = WideGlyphsRefusal(wide, std::setlocale(LC_CTYPE, nullptr));
    return false;
  }
  SetActiveCharset(BuildCharset(codeset, acsc));
  caps.charset = &ActiveCharset();
  if (ActiveCharset().usesLineDrawing) terminal.enterLineDrawing = Cap("enacs", "");
  return true;
}

// Runs, blanks and the cursor motions beyond the plain ones.
void ReadMotions(TerminalCaps& caps) {
  caps.rep = Cap("rep", "");
  caps.ech = Cap("ech", "");
  caps.el = Cap("el", "");
  caps.clear = Cap("clear", "");
  caps.bce = Flag("bce");
  caps.hpa = Cap("hpa", "");
  caps.vpa = Cap("vpa", "");
  caps.ri = Cap("ri", "");
  caps.ht = Cap("ht", "");
  caps.tabs = std::max(0, Number("it"));
  caps.autoWrap = Flag("am") && Flag("xenl");
}

}  // namespace

std::string WideGlyphsRefusal(WideGlyphs wide, const char* locale) {
  const std::string what = wide.cyrillic && wide.frames ? "Cyrillic letters and the line and shade glyphs"
                           : wide.cyrillic              ? "Cyrillic letters"
                                                        : "the line and shade glyphs";
  const std::string cause = locale != nullptr ? "the locale " + std::string(locale) + " makes " : "the terminal draws ";
  const std::string change = locale != nullptr
                                 ? "use a UTF-8 locale, in a terminal that draws ambiguous-width characters narrow"
                                 : "set it to draw ambiguous-width characters narrow, in a UTF-8 locale";
  return "kestrel-util: " + cause + what + " two cells wide, the picture needs one; " + change;
}

bool ReadTerminalCapabilities(TerminalState& terminal, bool mouseWanted, std::string& why) {
  const char* term = std::getenv("TERM");
  const std::string name = term != nullptr ? term : "";
  if (!LoadEntry(name, terminal.io->Descriptor(), why)) return false;
  ReadLooks(terminal);
  if (!ReadCharset(terminal, why)) {
    del_curterm(cur_term);
    return false;
  }
  ReadMotions(terminal.caps);
  terminal.cursorReport = Cap("u7", "");
  terminal.modes = ReadInputModes(name, mouseWanted);
  return true;
}
