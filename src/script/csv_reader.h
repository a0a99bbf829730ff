// A CSV reader after RFC 4180, fed the input in pieces of any size: records
// of fields split at commas; a field in double quotes may hold commas, line
// breaks and doubled quotes; lines end in CR LF or LF; a UTF-8 byte-order
// mark at the start is skipped, and so are empty lines.
//
// It is strict: a quote inside a field that is not quoted, anything but a
// comma or a line end after a closing quote, a CR without its LF and a quote
// left open at the end are refused, naming the row.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CsvReader {
  // One record: its fields and its row, counted from 1 as a spreadsheet
  // numbers them (an empty line is a row; a line break inside quotes is not).
  using Sink = std::function<void(const std::vector<std::string>& fields, int row)>;

  // The next piece of the input; each record it completes goes to sink.
  void Feed(std::string_view piece, const Sink& sink);
  // The end of the input: the last record, if it had no line end.
  void Finish(const Sink& sink);

 private:
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterCr };
  void Take(std::string_view piece, const Sink& sink);
  void EndField();
  void EndRecord(const Sink& sink);
  [[noreturn]] void Refuse(const char* reason) const;

  State state_ = State::FieldStart;
  std::size_t bomSeen_ = 0;  // bytes of the byte-order mark matched so far
  bool bomDone_ = false;
  std::vector<std::string> fields_;  // this record's fields so far
  std::string field_;                // and the one being read
  bool lineEmpty_ = true;            // nothing but the line end so far in this record
  int row_ = 1;                      // this record's row
  int quoteRow_ = 1;                 // where the open quote began
};
