/*
 * Turns a file's bytes, piece by piece, into what the CSV reader can take: the first bytes settle
 * the byte-order mark, then UTF-16 is decoded to UTF-8 and other text passes through untouched.
 * ReadEncoded drives it, handing each piece to Feed and closing with Finish, which must come last
 * because short files and cut characters are dealt with only there. Between calls the object
 * carries undecoded bytes and any pending refusal, so one object serves one file.
 */
#include "script/input_encoding.h"

#include "files/files.h"
#include "files/stop.h"
#include "script/refusal.h"
#include "text/cp866.h"

namespace {

const char* MarkName(ByteOrderMark mark) {
  return mark == ByteOrderMark::Utf8 ? "UTF-8" : mark == ByteOrderMark::Utf16Le ? "UTF-16LE" : "UTF-16BE";
}

ByteOrderMark MarkOf(std::string_view first) {
  if (first.starts_with("\xFF\xFE")) return ByteOrderMark::Utf16Le;
  if (first.starts_with("\xFE\xFF")) return ByteOrderMark::Utf16Be;
  if (first.starts_with("\xEF\xBB\xBF")) return ByteOrderMark::Utf8;
  return ByteOrderMark::None;
}

// A plain "UTF-16" fits either byte order, since the mark itself tells which; a name with LE or BE
// must agree with it.
bool NameFitsMark(const std::string& name, ByteOrderMark mark) {
  const std::string key = CharsetKey(name);
  switch (mark) {
    case ByteOrderMark::Utf8: return key == "UTF8";
    case ByteOrderMark::Utf16Le: return key == "UTF16" || key == "UTF16LE";
    case ByteOrderMark::Utf16Be: return key == "UTF16" || key == "UTF16BE";
    case ByteOrderMark::None: return !IsUtf16Name(name);
  }
  return false;
}

}  // namespace

bool IsUtf16Name(const std::string& name) {
  const std::string key = CharsetKey(name);
  return key == "UTF16" || key == "UTF16LE" || key == "UTF16BE";
}

std::string_view InputEncoding::Feed(std::string_view piece) {
  if (!wrong_.empty()) throw Refusal{.reason = wrong_};
  if (!known) {
    first_.append(piece);
    // The longest mark has three bytes, so nothing is judged on fewer; a shorter file is left to
    // Finish.
    if (first_.size() < 3) return {};
    mark = MarkOf(first_);
    known = true;
    piece = first_;
  }
  if (mark != ByteOrderMark::Utf16Le && mark != ByteOrderMark::Utf16Be) return piece;
  return Utf16(piece);
}

std::string_view InputEncoding::Finish() {
  if (!wrong_.empty()) throw Refusal{.reason = wrong_};
  std::string_view rest;
  if (!known) {
    mark = MarkOf(first_);
    known = true;
    // Fewer than three bytes are held here, so a mark can only be a UTF-16 one standing alone,
    // which comes out as the UTF-8 mark.
    rest = mark == ByteOrderMark::None ? std::string_view(first_) : Utf16(first_);
  }
  if (!odd_.empty())
    throw Refusal{.reason = "byte " + std::to_string(offset_) + ": the file ends inside a " + MarkName(mark) + " character"};
  return rest;
}

// Each unit of two bytes, a pair of surrogates together, as its character
// in UTF-8; a unit or pair cut by the piece's end waits for the next. What
// is not UTF-16 is refused at the next call, after the text before it has
// gone on: the reader meets what comes first, however the file is cut.
std::string_view InputEncoding::Utf16(std::string_view piece) {
  out_.clear();
  std::string units;
  if (!odd_.empty()) {
    // The held bytes go in front, so positions in piece count from offset_, which still points at
    // the first of them.
    units = odd_ + std::string(piece);
    piece = units;
    odd_.clear();
  }
  const bool little = mark == ByteOrderMark::Utf16Le;
  auto unit = [&](std::size_t at) {
    const auto a = static_cast<unsigned char>(piece[at]), b = static_cast<unsigned char>(piece[at + 1]);
    return static_cast<char32_t>(little ? a | b << 8 : a << 8 | b);
  };
  auto wrong = [&](std::size_t at, const char* what) {
    wrong_ = "byte " + std::to_string(offset_ + static_cast<long long>(at)) + ": not " + MarkName(mark) + " text (" + what + ")";
    return std::string_view(out_);
  };
  std::size_t at = 0;
  for (; at + 1 < piece.size(); at += 2) {
    char32_t cp = unit(at);
    if (cp >= 0xDC00 && cp <= 0xDFFF) return wrong(at, "a low surrogate alone");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (at + 3 >= piece.size()) break;  // its pair is in the next piece
      const char32_t low = unit(at + 2);
      if (low < 0xDC00 || low > 0xDFFF) return wrong(at, "a high surrogate alone");
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      at += 2;
    }
    char utf8[4];
    out_.append(utf8, static_cast<std::size_t>(EncodeUtf8(cp, utf8)));
  }
  // Zero to three bytes remain: an odd byte, a high surrogate, or both.
  odd_.assign(piece.substr(at));
  offset_ += static_cast<long long>(at);
  return out_;
}

ValueCharset CharsetOfInput(ByteOrderMark mark, const std::optional<std::string>& named, const ValueCharset& byDefault) {
  if (mark == ByteOrderMark::None) {
    if (named && IsUtf16Name(*named))
      throw Refusal{.reason = "--charset " + *named + " is taken only for a file that begins with its byte-order mark"};
    return byDefault;
  }
  if (named && !NameFitsMark(*named, mark))
    throw Refusal{.reason = std::string("a ") + MarkName(mark) + " byte-order mark begins it, so it is " + MarkName(mark) +
                            ", not " + *named + ": leave out --charset"};
  return OpenValueCharset("UTF-8");  // UTF-16 comes to the reader as UTF-8
}

void ReadEncoded(int fd, InputEncoding& encoding, const std::function<void(std::string_view)>& feed,
                 const std::function<void(long long)>& firstPiece) {
  std::string piece(1 << 16, '\0');
  for (std::size_t n, pieces = 0; (n = ReadInput(fd, piece.data(), piece.size())) > 0;) {
    feed(encoding.Feed(std::string_view(piece.data(), n)));
    // The count is of bytes as read from the file, before any decoding.
    if (pieces++ == 0 && firstPiece) firstPiece(static_cast<long long>(n));
    if (const int sig = FileCalls.pendingStop()) throw SignalStop{sig};
  }
  // Needed even after an empty read: it releases held bytes and throws a refusal the last piece
  // left pending.
  feed(encoding.Finish());
}
