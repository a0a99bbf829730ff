// A CSV reader after RFC 4180, fed the input in pieces of any size: records
// of fields split at a separator (a comma, or a semicolon or a tab as
// spreadsheets under other regional settings write them); a field in double
// quotes may hold separators, line breaks and doubled quotes; lines end in
// CR LF, LF or a lone CR; a UTF-8 byte-order mark at the start is skipped,
// and so are empty lines and the DOS end-of-file mark (Ctrl-Z) at the end.
//
// The separator can be left to the header row: the first of comma,
// semicolon and tab that splits it into cells the caller takes for its
// header.
//
// It is strict: a quote inside a field that is not quoted, anything but a
// separator or a line end after a closing quote, and a quote left open at
// the end are refused, naming the row.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CsvReader {
  // One record: its fields and its row, counted from 1 as a spreadsheet
  // numbers them (an empty line is a row; a line break inside quotes is not).
  using Sink = std::function<void(const std::vector<std::string>& fields, long long row)>;
  // Whether cells, the header row split at one separator, are the header.
  using HeaderTest = std::function<bool(const std::vector<std::string>& cells)>;

  // How the separator came to be.
  enum class Found {
    Given,    // by the caller
    Header,   // the one separator whose split of the header fits
    Several,  // every separator fits (the header is one name): the comma
    None,     // none fits: the one that splits the header into the most cells
  };

  explicit CsvReader(char separator = ',');
  // The separator left to the header row, which fits judges.
  explicit CsvReader(HeaderTest fits);

  // The next piece of the input; each record it completes goes to sink.
  void Feed(std::string_view piece, const Sink& sink);
  // The end of the input: the last record, if it had no line end.
  void Finish(const Sink& sink);

  char separator() const { return separator_; }
  Found found() const { return found_; }
  // Whether the record just handed to the sink held a field in quotes: a
  // row of empty cells given on purpose ("") rather than a spreadsheet's
  // formatted one (,,).
  bool recordQuoted() const { return recordQuoted_; }
  // Whether the input began with a UTF-8 byte-order mark.
  bool byteOrderMark() const { return bomDone_ && bomSeen_ == 3; }

 private:
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterCr };
  void Pass(std::string_view piece, const Sink& sink);
  void Split(std::string_view piece, const Sink& sink);
  void FindSeparator(const Sink& sink);
  void Take(std::string_view piece, const Sink& sink);
  std::size_t TakeUnquoted(std::string_view s, std::size_t i, const Sink& sink);
  void EndField();
  void EndRecord(const Sink& sink);
  [[noreturn]] void Refuse(const char* reason) const;

  char separator_;
  Found found_ = Found::Given;
  HeaderTest fits_;
  std::string header_;           // the input so far while the separator is not known
  std::size_t headerScanned_ = 0;  // how much of it is known to hold no whole record
  bool headerQuoted_ = false, headerText_ = false;
  State state_ = State::FieldStart;
  std::size_t bomSeen_ = 0;  // bytes of the byte-order mark matched so far
  bool bomDone_ = false;
  std::size_t heldCtrlZ_ = 0;  // Ctrl-Z bytes at the end so far: the mark, unless more follows
  std::vector<std::string> fields_;  // this record's fields so far
  std::string field_;                // and the one being read
  bool lineEmpty_ = true;            // nothing but the line end so far in this record
  bool recordQuoted_ = false;        // a field of this record was in quotes
  long long row_ = 1;                // this record's row, a quote left open's too: a line break in quotes counts none
};
