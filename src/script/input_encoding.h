// What an import's file is written in, as its first bytes tell: a UTF-8
// byte-order mark (Excel's "CSV UTF-8"), a UTF-16 one (Excel's "Unicode
// text"), or none. UTF-16 is turned into UTF-8 on its way to the CSV reader,
// its mark into the UTF-8 mark the reader skips; everything else goes on as
// it came.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "script/value_charset.h"

enum class ByteOrderMark { None, Utf8, Utf16Le, Utf16Be };

struct InputEncoding {
  // The next piece of the file: what the CSV reader is to read of it (a view
  // of piece, or of text kept here until the next call). A Refusal, at the
  // call after the one that met them, for bytes that are not UTF-16.
  std::string_view Feed(std::string_view piece);
  // The end of the file: what was held back to learn the mark.
  std::string_view Finish();

  // Known once the first bytes have come (or the file has ended).
  ByteOrderMark mark = ByteOrderMark::None;
  bool known = false;

 private:
  std::string_view Utf16(std::string_view piece);

  std::string first_;   // the first bytes, held until the mark is known
  std::string out_;     // UTF-8 made of UTF-16
  std::string odd_;     // a unit or surrogate cut by the end of a piece
  std::string wrong_;   // why the bytes met are not UTF-16, told at the next call
  long long offset_ = 0;  // in the file, of the first byte not yet made UTF-8
};

// An input (a CSV file, an echo list) to its end, a piece at a time through
// its encoding into feed, what was held back included; firstPiece, where
// given, hears how much the first piece was, once it is fed. A stop signal
// ends it between pieces.
void ReadEncoded(int fd, InputEncoding& encoding, const std::function<void(std::string_view)>& feed,
                 const std::function<void(long long)>& firstPiece = {});

// The charset an import reads its values in: that of the mark, where the file
// has one, else the one named (or the locale's, given as byDefault). A
// Refusal when --charset names a charset other than the mark's, or a UTF-16
// one for a file without its mark.
ValueCharset CharsetOfInput(ByteOrderMark mark, const std::optional<std::string>& named, const ValueCharset& byDefault);

// Whether a charset's name is one of UTF-16's: an import takes it for a file
// that begins with its byte-order mark.
bool IsUtf16Name(const std::string& name);
