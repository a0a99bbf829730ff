#include "script/csv_reader.h"

#include "script/refusal.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The first of the bytes that end an unquoted run, or the end.
std::size_t UnquotedEnd(std::string_view s, std::size_t from) {
  while (from < s.size() && s[from] != ',' && s[from] != '"' && s[from] != '\r' && s[from] != '\n') ++from;
  return from;
}

}  // namespace

void CsvReader::Refuse(const char* reason) const {
  throw Refusal{.reason = reason, .row = state_ == State::Quoted ? quoteRow_ : row_};
}

void CsvReader::Feed(std::string_view piece, const Sink& sink) {
  // The mark may come split over pieces; bytes that turn out not to be it
  // are read as the text they are.
  while (!bomDone_ && !piece.empty()) {
    if (piece.front() != kBom[bomSeen_]) {
      bomDone_ = true;
      Take(kBom.substr(0, bomSeen_), sink);
      break;
    }
    piece.remove_prefix(1);
    bomDone_ = ++bomSeen_ == kBom.size();
  }
  Take(piece, sink);
}

void CsvReader::Finish(const Sink& sink) {
  if (!bomDone_) {
    bomDone_ = true;
    Take(kBom.substr(0, bomSeen_), sink);
  }
  switch (state_) {
    case State::Quoted: Refuse("a quoted field is not closed");
    case State::AfterCr: Refuse("a carriage return without a line feed");
    default: break;
  }
  if (!lineEmpty_) EndRecord(sink);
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
  state_ = State::FieldStart;
  ++row_;
}

void CsvReader::Take(std::string_view s, const Sink& sink) {
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    switch (state_) {
      case State::FieldStart:
      case State::Unquoted:
        if (c == ',') {
          lineEmpty_ = false;
          EndField();
        } else if (c == '\n') {
          EndRecord(sink);
        } else if (c == '\r') {
          state_ = State::AfterCr;
        } else if (c == '"') {
          if (state_ == State::Unquoted) Refuse("a double quote inside a field that is not quoted");
          lineEmpty_ = false;
          quoteRow_ = row_;
          state_ = State::Quoted;
        } else {
          const std::size_t end = UnquotedEnd(s, i);
          field_.append(s.substr(i, end - i));
          lineEmpty_ = false;
          state_ = State::Unquoted;
          i = end;
          continue;
        }
        ++i;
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
        } else if (c == ',') {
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
        if (c != '\n') Refuse("a carriage return without a line feed");
        EndRecord(sink);
        ++i;
        break;
    }
  }
}
