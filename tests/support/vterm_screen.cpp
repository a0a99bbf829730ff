/*
 * Runs a program's output through libvterm and lets a test read back the resulting cells, cursor
 * and modes. Feed takes keyboard protocol sequences out of the stream when that is switched on,
 * and Write converts the rest to UTF-8 before libvterm sees it. What the terminal sends back, such
 * as replies, key codes, mouse reports and pastes, gathers in answers_ until TakeAnswers empties
 * it. Property changes arrive through TermProp and steer Click and the choice of keyboard stack.
 */
#include "vterm_screen.h"

#include <iconv.h>
#include <cerrno>
#include <vterm.h>

namespace {

// ANSI numbers colours with red as bit 0 and blue as bit 2, the PC the other way round: ANSI 1,
// red, becomes 4, and index 12, bright blue, becomes 1 + 8 = 9.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Negative results are no PC colour: -1 the terminal's default, -2 a direct RGB colour, -3 an
// index past the first 16.
int PcColour(const VTermColor& c, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -2;
  const int idx = c.indexed.idx;
  if (idx < 8) return kAnsiToPc[idx];
  if (idx < 16) return kAnsiToPc[idx - 8] + 8;
  return -3;
}

// Whether bytes of the codeset stand for characters one by one.
bool SingleByte(iconv_t cd) {
  for (int b = 0x80; b < 256; ++b) {
    char in = static_cast<char>(b), out[8];
    char* ip = &in;
    char* op = out;
    std::size_t il = 1, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // EINVAL means an incomplete character, so this byte opens a longer one; a byte the charset
    // lacks gives another error and does not count.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) && errno == EINVAL) return false;
  }
  return true;
}

}  // namespace

struct VtermCallbacks {
  static int TermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<VtermScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = val->boolean != 0;
    if (prop == VTERM_PROP_MOUSE) self->mouseMode_ = val->number;
    return 1;
  }
};

std::string Utf8Of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

VtermScreen::VtermScreen(int cols, int rows, const std::string& codeset) : cols_(cols), rows_(rows) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = VtermCallbacks::TermProp;
  // Set before the reset, so that properties the reset reports reach this object. libvterm keeps
  // the pointers to it and to answers_, so it must stay at its address.
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(
      vt_, [](const char* s, size_t len, void* user) { static_cast<std::string*>(user)->append(s, len); }, &answers_);
  utf8_ = codeset == "UTF-8";
  if (!utf8_) {
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    // A multibyte converter stays open for Write and is closed by the destructor; a single-byte
    // one serves here to fill toUtf8_ and is then closed.
    if (!SingleByte(cd)) {
      multibyte_ = cd;
      return;
    }
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b), out[8];
      char* ip = &in;
      char* op = out;
      std::size_t il = 1, ol = sizeof out;
      if (b < 0x80) toUtf8_[b] = std::string(1, in);
      else if (iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1)) toUtf8_[b] = std::string(out, op);
      else toUtf8_[b] = "\xEF\xBF\xBD";  // a byte the charset lacks shows as U+FFFD
    }
    iconv_close(cd);
  }
}

VtermScreen::~VtermScreen() {
  vterm_free(vt_);
  if (multibyte_ != nullptr) iconv_close(static_cast<iconv_t>(multibyte_));
}

void VtermScreen::Feed(std::string_view bytes) {
  if (!keyboardProtocol_) {
    Write(bytes);
    return;
  }
  // The protocol's sequences are taken out where they stand, so that what
  // comes before them is answered first.
  const std::string in = held_ + std::string(bytes);
  held_.clear();
  std::size_t from = 0;
  for (std::size_t at = 0; at < in.size(); ++at) {
    if (in[at] != '\x1b') continue;
    std::size_t end = at + 3;
    while (end < in.size() && ((in[end] >= '0' && in[end] <= '9') || in[end] == ';')) ++end;
    if (end >= in.size()) {  // cut short: held until more comes, if it can still be one of them
      // Other sequences can be held as well: ESC [ ? 25 cut short waits here, and when its h
      // arrives it fails the test for u and goes on to Write.
      const bool fits = (at + 1 >= in.size() || in[at + 1] == '[') &&
                        (at + 2 >= in.size() || std::string_view("?><=").find(in[at + 2]) != std::string_view::npos);
      if (fits) {
        held_ = in.substr(at);
        break;
      }
      continue;
    }
    const char kind = in[at + 2];
    if (in[at + 1] != '[' || (kind != '?' && kind != '>' && kind != '<' && kind != '=') || in[end] != 'u') continue;
    Write(std::string_view(in).substr(from, at - from));
    KeyboardSequence(kind, std::string_view(in).substr(at + 3, end - at - 3));
    from = end + 1;
    at = end;
  }
  Write(std::string_view(in).substr(from, in.size() - from - held_.size()));
}

void VtermScreen::KeyboardSequence(char kind, std::string_view number) {
  // The main and alternate screens keep separate stacks. Feed has already written what came before
  // the sequence, so altScreen_ is current.
  std::vector<int>& stack = levels_[altScreen_ ? 1 : 0];
  // -1 stands for a missing number, which then counts as 0 for a push and 1 for a pop.
  const int n = number.empty() ? -1 : std::stoi(std::string(number.substr(0, number.find(';'))));
  if (kind == '?') answers_ += "\x1b[?" + std::to_string(stack.empty() ? 0 : stack.back()) + "u";
  if (kind == '>') stack.push_back(n < 0 ? 0 : n);
  for (int i = 0; kind == '<' && i < (n < 0 ? 1 : n) && !stack.empty(); ++i) stack.pop_back();
}

void VtermScreen::Click(int x, int y, int button) {
  if (mouseMode_ == VTERM_PROP_MOUSE_NONE) return;
  vterm_mouse_move(vt_, y, x, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, button, true, VTERM_MOD_NONE);
  if (button <= 3) vterm_mouse_button(vt_, button, false, VTERM_MOD_NONE);
}

void VtermScreen::Paste(std::string_view text) {
  // libvterm adds the marks around a paste only while the program has bracketed paste on; the text
  // itself is appended directly.
  vterm_keyboard_start_paste(vt_);
  answers_ += text;
  vterm_keyboard_end_paste(vt_);
}

bool VtermScreen::BracketsPastes() {
  const std::size_t before = answers_.size();
  // An empty paste adds nothing but the marks, so growth shows that the mode is on; the resize
  // then takes them off again.
  Paste("");
  const bool marked = answers_.size() > before;
  answers_.resize(before);
  return marked;
}

void VtermScreen::Write(std::string_view bytes) {
  if (utf8_) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  } else if (multibyte_ != nullptr) {
    // A character cut at the end of one write is held for the next.
    partial_.append(bytes);
    std::string converted;
    char* in = partial_.data();
    std::size_t inLeft = partial_.size();
    while (inLeft > 0) {
      char out[256];
      char* op = out;
      std::size_t outLeft = sizeof out;
      const std::size_t r = iconv(static_cast<iconv_t>(multibyte_), &in, &inLeft, &op, &outLeft);
      converted.append(out, static_cast<std::size_t>(op - out));
      if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      if (errno == EINVAL) break;  // the rest of a character is still to come
      converted += "\xEF\xBF\xBD";  // a byte the charset does not take shows as U+FFFD
      ++in;
      --inLeft;
    }
    // Keeps just the unfinished bytes: of a two-byte character cut in half, the first stays here
    // and the next Write completes it.
    partial_.erase(0, partial_.size() - inLeft);
    vterm_input_write(vt_, converted.data(), converted.size());
  } else {
    std::string converted;
    for (char c : bytes) converted += toUtf8_[static_cast<unsigned char>(c)];
    vterm_input_write(vt_, converted.data(), converted.size());
  }
  vterm_screen_flush_damage(screen_);
}

void VtermScreen::Resize(int cols, int rows) {
  vterm_set_size(vt_, rows, cols);
  cols_ = cols;
  rows_ = rows;
}

VtermScreen::Cell VtermScreen::At(int x, int y) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
  Cell cell;
  cell.ch = c.chars[0] == 0 ? U' ' : c.chars[0];
  cell.fg = PcColour(c.fg, false);
  cell.bg = PcColour(c.bg, true);
  cell.bold = c.attrs.bold;
  cell.underline = c.attrs.underline != 0;
  cell.blink = c.attrs.blink;
  cell.reverse = c.attrs.reverse;
  return cell;
}

int VtermScreen::CursorX() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

int VtermScreen::CursorY() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

bool VtermScreen::CursorKeysApplication() {
  // Answers already waiting are set aside and put back, so that the trial key press leaves no
  // trace in them. Up sends ESC O A in application mode and ESC [ A otherwise.
  const std::string before = TakeAnswers();
  vterm_keyboard_key(vt_, VTERM_KEY_UP, VTERM_MOD_NONE);
  const std::string up = TakeAnswers();
  answers_ = before;
  return up == "\x1bOA";
}

std::string VtermScreen::TakeAnswers() {
  std::string a;
  a.swap(answers_);
  return a;
}

std::string VtermScreen::RowText(int y, int x1, int x2) const {
  // x2 is inclusive, and a negative one means up to the last column, as set by the constructor or
  // Resize.
  if (x2 < 0) x2 = cols_ - 1;
  std::string out;
  for (int x = x1; x <= x2; ++x) out += Utf8Of(At(x, y).ch);
  return out;
}
