#include "forms/section_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "files/files.h"
#include "files/stop.h"
#include "text/byte_scan.h"

namespace {

// Longer lines keep only their start: no layout's value comes near it.
constexpr std::size_t kLongestLine = 64 * 1024;

bool Blank(char c) { return c == ' ' || c == '\t'; }
constexpr char kBlanks[] = "                                ";  // more than any key line's run

bool SameBytes(const char* a, const char* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// A key line's start (a key and its blanks, eight bytes or more) as two
// words that may overlap: no call for the line every file holds most.
bool SameStart(const char* line, const std::string& start) {
  const std::size_t n = start.size();
  if (n < 8) return SameBytes(line, start.data(), n);
  uint64_t a, b, c, d;
  std::memcpy(&a, line, 8);
  std::memcpy(&b, start.data(), 8);
  std::memcpy(&c, line + n - 8, 8);
  std::memcpy(&d, start.data() + n - 8, 8);
  return a == b && c == d && (n <= 16 || SameBytes(line + 8, start.data() + 8, n - 16));
}

TextView TrimmedBlanks(TextView text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameAsciiIgnoringCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}


int FirstNotPrintable(std::string_view bytes) {
  const char* c = FindControl(bytes);
  return c != nullptr ? static_cast<unsigned char>(*c) : -1;
}

}  // namespace

SectionReader::SectionReader(const ControlFile& file, SectionSink sections, NoteSink notes, bool scanBytes)
    : file_(file), sections_(std::move(sections)), notes_(std::move(notes)), scanBytes_(scanBytes),
      values_(file.keys.size()), valueViews_(file.keys.size()), valueLines_(file.keys.size()),
      valuePrintable_(file.keys.size()) {
  for (const KeyLine& key : file.keys) keyStarts_.push_back(std::string(key.key) + std::string(key.blanks, ' '));
}

void SectionReader::Note(ReadNote note, long long line, TextView text, long long number) const {
  if (notes_) notes_(ReadNoteAt{note, line, text, number});
}

void SectionReader::Feed(std::string_view piece) {
  if (marked_) {
    afterMark_ += static_cast<long long>(piece.size());
    return;
  }
  // The board reads a text file up to its first Ctrl-Z.
  const void* mark = std::memchr(piece.data(), 0x1A, piece.size());
  if (mark == nullptr) return Split(piece);
  const auto at = static_cast<std::size_t>(static_cast<const char*>(mark) - piece.data());
  Split(piece.substr(0, at));
  marked_ = true;
  markLine_ = line_;
  afterMark_ = static_cast<long long>(piece.size() - at - 1);
  if (carrying_) {  // the mark ends the last line
    Note(ReadNote::NoLineEnd, line_);
    TakeCarried(false);
  }
}

// A line not ended in this piece: its start kept, up to kLongestLine bytes,
// the rest only looked at; a CR at its end held back, since it may be the
// CR of CR LF.
void SectionReader::Carry(std::string_view bytes) {
  carrying_ = true;
  if (bytes.empty()) return;
  if (heldCr_) {  // it was not the line's last byte
    heldCr_ = false;
    Append("\r");
  }
  if (bytes.back() == '\r') {
    heldCr_ = true;
    bytes.remove_suffix(1);
  }
  Append(bytes);
}

void SectionReader::Append(std::string_view bytes) {
  const std::size_t room = kLongestLine - std::min(kLongestLine, carry_.size());
  if (bytes.size() > room && carryByte_ < 0) carryByte_ = FirstNotPrintable(bytes.substr(room));
  carry_.append(bytes.substr(0, std::min(room, bytes.size())));
}

void SectionReader::TakeCarried(bool lineFeed) {
  const bool cr = heldCr_;
  heldCr_ = carrying_ = false;
  TakeLine(carry_, lineFeed, cr);
  carry_.clear();
}

void SectionReader::Split(std::string_view bytes) {
  while (!bytes.empty()) {
    if (scanBytes_ && !carrying_) {
      // Most lines hold no control byte before their CR LF (or LF): one look
      // finds the end and that they are printable.
      const char* control = FindControl(bytes);
      const auto at = static_cast<std::size_t>((control == nullptr ? bytes.data() + bytes.size() : control) - bytes.data());
      const bool cr = control != nullptr && *control == '\r' && at + 1 < bytes.size() && control[1] == '\n';
      if (control != nullptr && (*control == '\n' || cr)) {
        TakeLine(bytes.substr(0, at), true, cr, /*printable=*/true);
        bytes.remove_prefix(at + (cr ? 2 : 1));
        continue;
      }
    }
    const char* feed = FindLineFeed(bytes);
    if (feed == nullptr) return Carry(bytes);
    const auto end = static_cast<std::size_t>(feed - bytes.data());
    if (carrying_) {
      Carry(bytes.substr(0, end));
      TakeCarried(true);
    } else {
      std::string_view line = bytes.substr(0, end);
      const bool cr = !line.empty() && line.back() == '\r';
      if (cr) line.remove_suffix(1);
      TakeLine(line, true, cr);
    }
    bytes.remove_prefix(end + 1);
  }
}

void SectionReader::Finish() {
  if (carrying_) {
    Note(ReadNote::NoLineEnd, line_);
    TakeCarried(false);  // a CR at the very end: the line end that lacks its LF
  }
  EndSection();
  if (!marked_) return;
  if (afterMark_ + 1 > kCtrlZWindow) Note(ReadNote::EarlyMark, markLine_, {}, afterMark_ + 1);
  if (afterMark_ > 0) Note(ReadNote::AfterMark, markLine_, {}, afterMark_);
}

// A line without its line end; cr: it ended in CR LF (or, at the very end,
// in a CR alone); printable: it is known to hold no control byte.
void SectionReader::TakeLine(std::string_view line, bool lineFeed, bool cr, bool printable) {
  if (lineFeed && !cr) Note(ReadNote::LfAlone, line_);
  const int unprintable = printable || !scanBytes_ ? -1 : carryByte_ >= 0 ? carryByte_ : FirstNotPrintable(line);
  printable = unprintable < 0;
  if (!printable) Note(ReadNote::NotPrintable, line_, {}, unprintable);
  carryByte_ = -1;
  line = line.substr(0, kLongestLine);
  // A line that begins with its text needs no trimming to be told what it is.
  const TextView text = !line.empty() && !Blank(line.front()) && line.front() != '[' ? line : TrimmedBlanks(line);
  if (text.empty() || text.front() == ';') {
    // A blank line or a comment: the lead lines among them.
  } else if (text.front() == '[' && text.back() == ']') {
    EndSection();
    inSection_ = SameAsciiIgnoringCase(text, file_.header);
    headerLine_ = line_;
    if (!inSection_) Note(ReadNote::OtherSection, line_, text);
  } else if (inSection_) {
    TakeKeyLine(line, printable);
  } else if (headerLine_ == 0) {  // before the first header; after another kind's, its lines
    Note(ReadNote::OutsideSection, line_);
  }
  ++line_;
}

std::size_t SectionReader::Keep(std::string_view bytes) {
  const std::size_t at = bytes_.size();
  bytes_.append(bytes);
  return at;
}

// The key, then blanks, then the value. Where the key is followed by at
// least the layout's run of blanks, the value begins where BuildSection put
// it, so that a value that begins with blanks is read back whole. Which of
// the layout's keys it is (-1: none), the key as written, and the rest.
int SectionReader::KeyOf(std::string_view line, TextView& key, std::string_view& after) const {
  // Most files hold the keys in the layout's order and case, each where
  // BuildSection put it.
  if (nextKey_ < file_.keys.size()) {
    const std::string& start = keyStarts_[nextKey_];
    if (line.size() >= start.size() && SameStart(line.data(), start)) {
      key = line.substr(0, file_.keys[nextKey_].key.size());
      after = line.substr(start.size());
      return static_cast<int>(nextKey_);
    }
  }
  std::string_view rest = line;
  while (!rest.empty() && Blank(rest.front())) rest.remove_prefix(1);
  std::size_t keyEnd = 0;
  while (keyEnd < rest.size() && !Blank(rest[keyEnd])) ++keyEnd;
  key = rest.substr(0, keyEnd);
  after = rest.substr(keyEnd);
  int index = -1;
  for (std::size_t k = 0; k < file_.keys.size() && index < 0; ++k)
    if (SameAsciiIgnoringCase(key, file_.keys[k].key)) index = static_cast<int>(k);
  const std::size_t blanks = index < 0 ? 0 : file_.keys[static_cast<std::size_t>(index)].blanks;
  if (index >= 0 && rest.size() == line.size() && after.size() >= blanks && SameBytes(after.data(), kBlanks, blanks)) {
    after.remove_prefix(blanks);
  } else {
    while (!after.empty() && Blank(after.front())) after.remove_prefix(1);
  }
  return index;
}

// The value with its decor taken off; false where it lacks it. The decor
// stands where the value begins: blanks before it only align it.
static bool Undecorated(Decor decor, std::string_view after, std::string_view& value) {
  value = after;
  if (decor == Decor::Plain) return true;
  std::string_view d = after;
  while (!d.empty() && Blank(d.front())) d.remove_prefix(1);
  if (decor == Decor::Plus) {
    if (d.empty() || d.front() != '+') return false;
    value = d.substr(1);
    return true;
  }
  while (!d.empty() && Blank(d.back())) d.remove_suffix(1);
  if (d.size() < 2 || d.front() != '"' || d.back() != '"') return false;
  value = d.substr(1, d.size() - 2);
  return true;
}

void SectionReader::TakeKeyLine(std::string_view line, bool printable) {
  TextView key;
  std::string_view after;
  const int index = KeyOf(line, key, after);
  if (index < 0) {
    Note(ReadNote::UnknownKey, line_, key);
    if (unknown_.size() < kKeptUnknownKeys) {
      const std::size_t keyAt = Keep(key);
      const TextView value = TrimmedBlanks(after);
      unknown_.push_back({{keyAt, key.size(), line_}, {Keep(value), value.size(), line_}});
    }
    return;
  }
  nextKey_ = static_cast<std::size_t>(index) + 1;
  const KeyLine& layout = file_.keys[static_cast<std::size_t>(index)];
  Kept& kept = values_[static_cast<std::size_t>(index)];
  if (kept.line != 0) return Note(ReadNote::RepeatedKey, line_, key, kept.line);
  std::string_view value;
  if (!Undecorated(layout.decor, after, value)) Note(ReadNote::Undecorated, line_, layout.key);
  kept = {Keep(value), value.size(), line_, printable};
}

void SectionReader::EndSection() {
  if (!inSection_) return;
  inSection_ = false;
  for (std::size_t k = 0; k < file_.keys.size(); ++k) {
    const Kept& kept = values_[k];
    if (kept.line == 0) Note(ReadNote::MissingKey, headerLine_, file_.keys[k].key);
    valueViews_[k] = kept.line == 0 ? TextView() : TextView(bytes_).substr(kept.at, kept.size);
    valueLines_[k] = kept.line;
    valuePrintable_[k] = kept.line == 0 || kept.printable;
  }
  unknownViews_.clear();
  for (const auto& [key, value] : unknown_)
    unknownViews_.push_back({TextView(bytes_).substr(key.at, key.size), TextView(bytes_).substr(value.at, value.size), key.line});
  sections_(SectionRead{headerLine_, valueViews_, valueLines_, valuePrintable_, unknownViews_});
  bytes_.clear();
  unknown_.clear();
  for (Kept& kept : values_) kept = {};
  nextKey_ = 0;
}

void ReadSections(int fd, long long size, CodeSite site, SectionReader& reader, bool stoppable) {
  // Pieces growing to a quarter of a megabyte: a small file takes little room.
  std::string piece(4096, '\0');
  if (size == kToTheEnd) size = std::numeric_limits<long long>::max();
  for (long long at = 0; at < size;) {
    if (at > 0 && piece.size() < (1 << 18)) piece.resize(piece.size() * 2);
    const auto want = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(piece.size()), size - at));
    const std::size_t n = ReadPiece(fd, piece.data(), want, at, site);
    if (n == 0) break;  // shorter than it was
    reader.Feed(std::string_view(piece.data(), n));
    at += static_cast<long long>(n);
    if (!stoppable) continue;
    if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
  }
  reader.Finish();
}
