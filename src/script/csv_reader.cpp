#include "script/csv_reader.h"

#include <algorithm>

#include "script/refusal.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr char kCtrlZ = '\x1a';
constexpr char kSeparators[] = {',', ';', '\t'};
// A header row longer than this is no header: the separator is settled with
// what came of it, rather than keep the whole input waiting for its end.
constexpr std::size_t kLongestHeader = 1 << 16;

// The first of the bytes that end an unquoted run, or the end.
std::size_t UnquotedEnd(std::string_view s, std::size_t from, char separator) {
  while (from < s.size() && s[from] != separator && s[from] != '"' && s[from] != '\r' && s[from] != '\n') ++from;
  return from;
}

// The first record of text split at separator; empty when it is malformed.
std::vector<std::string> FirstRecord(std::string_view text, char separator) {
  std::vector<std::string> first;
  bool done = false;
  CsvReader trial(separator);
  auto keep = [&](const std::vector<std::string>& fields, long long) {
    if (!done) first = fields;
    done = true;
  };
  try {
    trial.Feed(text, keep);
    trial.Finish(keep);
  } catch (const Refusal&) {
    if (!done) first.clear();
  }
  return first;
}

}  // namespace

CsvReader::CsvReader(char separator) : separator_(separator) {}

CsvReader::CsvReader(HeaderTest fits) : separator_(0), fits_(std::move(fits)) {}

void CsvReader::Refuse(const char* reason) const {
  throw Refusal{.reason = reason, .row = row_};
}

void CsvReader::Feed(std::string_view piece, const Sink& sink) {
  // The mark may come split over pieces; bytes that turn out not to be it
  // are read as the text they are.
  while (!bomDone_ && !piece.empty()) {
    if (piece.front() != kBom[bomSeen_]) {
      bomDone_ = true;
      Pass(kBom.substr(0, bomSeen_), sink);
      break;
    }
    piece.remove_prefix(1);
    bomDone_ = ++bomSeen_ == kBom.size();
  }
  Pass(piece, sink);
}

// DOS tools end a file with Ctrl-Z: the bytes of it at the end of what came
// so far wait, and are text only if more text follows.
void CsvReader::Pass(std::string_view piece, const Sink& sink) {
  const std::size_t last = piece.find_last_not_of(kCtrlZ);
  if (last == std::string_view::npos) {
    heldCtrlZ_ += piece.size();
    return;
  }
  if (heldCtrlZ_ > 0) {
    Split(std::string(heldCtrlZ_, kCtrlZ), sink);
    heldCtrlZ_ = 0;
  }
  Split(piece.substr(0, last + 1), sink);
  heldCtrlZ_ = piece.size() - last - 1;
}

void CsvReader::Split(std::string_view piece, const Sink& sink) {
  if (separator_ != 0) return Take(piece, sink);
  // The header row whole first: where it ends does not depend on the
  // separator, only on the quotes.
  header_.append(piece);
  for (; headerScanned_ < header_.size(); ++headerScanned_) {
    const char c = header_[headerScanned_];
    if (c == '"') headerQuoted_ = !headerQuoted_;
    if (!headerQuoted_ && (c == '\n' || c == '\r') && headerText_) break;
    if (c != '\n' && c != '\r') headerText_ = true;
  }
  if (headerScanned_ < header_.size() || header_.size() > kLongestHeader) FindSeparator(sink);
}

void CsvReader::FindSeparator(const Sink& sink) {
  // The header row and its line end, or all there is of it.
  const std::string_view header = std::string_view(header_).substr(0, headerScanned_ + 1);
  int fitting = 0;
  std::size_t mostCells = 0;
  char fit = 0, most = kSeparators[0];
  for (const char candidate : kSeparators) {
    const std::vector<std::string> cells = FirstRecord(header, candidate);
    if (!cells.empty() && fits_(cells)) {
      if (fitting++ == 0) fit = candidate;
    } else if (cells.size() > mostCells) {
      mostCells = cells.size();
      most = candidate;
    }
  }
  found_ = fitting == 1 ? Found::Header : fitting > 1 ? Found::Several : Found::None;
  separator_ = fitting > 0 ? fit : most;
  const std::string input = std::move(header_);
  header_.clear();
  Take(input, sink);
}

void CsvReader::Finish(const Sink& sink) {
  if (!bomDone_) {
    bomDone_ = true;
    Pass(kBom.substr(0, bomSeen_), sink);
  }
  heldCtrlZ_ = 0;  // the end-of-file mark, no text
  if (separator_ == 0) FindSeparator(sink);
  if (state_ == State::Quoted) Refuse("a quoted field is not closed");
  if (state_ == State::AfterCr || !lineEmpty_) EndRecord(sink);
}

void CsvReader::EndField() {
  fields_.push_back(std::move(field_));
  field_.clear();
  state_ = State::FieldStart;
}

void CsvReader::EndRecord(const Sink& sink) {
  if (!lineEmpty_) {
    EndField();
    sink(fields_, row_);
  }
  fields_.clear();
  field_.clear();
  lineEmpty_ = true;
  recordQuoted_ = false;
  state_ = State::FieldStart;
  ++row_;
}

// Outside quotes: a separator, a line end, an opening quote, or a run of
// the field's text. Where in s to go on.
std::size_t CsvReader::TakeUnquoted(std::string_view s, std::size_t i, const Sink& sink) {
  const char c = s[i];
  if (c == separator_) {
    lineEmpty_ = false;
    EndField();
  } else if (c == '\n') {
    if (lineEmpty_) {  // a run of empty lines, counted at once
      const std::size_t end = std::min(s.find_first_not_of('\n', i), s.size());
      row_ += static_cast<long long>(end - i);
      return end;
    }
    EndRecord(sink);
  } else if (c == '\r') {
    state_ = State::AfterCr;
  } else if (c == '"') {
    if (state_ == State::Unquoted) Refuse("a double quote inside a field that is not quoted");
    lineEmpty_ = false;
    recordQuoted_ = true;
    state_ = State::Quoted;
  } else {
    const std::size_t end = UnquotedEnd(s, i, separator_);
    field_.append(s.substr(i, end - i));
    lineEmpty_ = false;
    state_ = State::Unquoted;
    return end;
  }
  return i + 1;
}

void CsvReader::Take(std::string_view s, const Sink& sink) {
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    switch (state_) {
      case State::FieldStart:
      case State::Unquoted:
        i = TakeUnquoted(s, i, sink);
        break;
      case State::Quoted: {
        const std::size_t quote = s.find('"', i);
        const std::size_t end = quote == std::string_view::npos ? s.size() : quote;
        field_.append(s.substr(i, end - i));
        if (quote != std::string_view::npos) state_ = State::QuoteInQuoted;
        i = end + (quote != std::string_view::npos);
        break;
      }
      case State::QuoteInQuoted:
        if (c == '"') {
          field_ += '"';
          state_ = State::Quoted;
        } else if (c == separator_) {
          EndField();
        } else if (c == '\n') {
          EndRecord(sink);
        } else if (c == '\r') {
          state_ = State::AfterCr;
        } else {
          Refuse("text after a closing quote");
        }
        ++i;
        break;
      case State::AfterCr:
        // CR LF, or a lone CR as old spreadsheets end their lines: the
        // byte after it then begins the next line.
        EndRecord(sink);
        if (c == '\n') ++i;
        break;
    }
  }
}
