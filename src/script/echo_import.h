// import msgarea|filearea --echolist FILE [FIELD=TEMPLATE]...: a section
// for every area of a network's echo list, its fields made by the templates
// from the area's tag and description, through the same checks and the
// same save as every import. Areas the file holds already are left out,
// always; Hudson areas get the board numbers the file leaves free, found
// while the save holds its lock.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "script/command.h"
#include "script/duplicates.h"
#include "script/echo_list.h"

struct EchoImport {
  // The templates of the command line; a Refusal for one it cannot take,
  // or for a field where the areas live that none gives.
  EchoImport(const Options& o, const Kind& kind, DuplicateGuard& guard);

  // Reads the list (in its charset: the byte-order mark's, --charset's or
  // byDefault) and returns the sections of its areas, each noted in the
  // guard, Hudson ones without their board numbers yet.
  std::string Read(const ValueCharset& byDefault, const ScriptStreams& io);

  // What the save appends of sections, given the control file at path open
  // and locked on fd (-1: absent): the areas it does not hold, Hudson ones
  // numbered from the first board numbers of 1-200 it leaves free. A Refusal
  // where there are too few.
  std::string_view Decide(int fd, const std::string& path, const std::string& sections);

  // After the last Decide: the areas that go in, and what -v says of the list.
  long long Added() const;
  std::string CountText(bool dryRun) const;

 private:
  struct Row {
    std::size_t from;      // the row's section in what Read returned
    bool cut;              // a description was cut to its field
    int hudson;            // a Hudson area's index in hudson_, -1 for the others
  };
  void Area(long long line, std::string_view tag, std::string_view desc, const ValueCharset& charset, std::string& out);
  // The area's section appended to out (with its board number where it is
  // above 0); true where a description was cut. values: the form's values.
  bool Build(const EchoArea& area, int boardNum, std::string& out, std::vector<Text>* values) const;
  // The field where the area lives that a base type (-1: none) asks and
  // no template gives: a Refusal naming the template to give.
  void CheckPlaces(int baseItem) const;
  int BaseItem(const EchoArea& area) const;
  std::vector<bool> UsedBoardNumbers(int fd) const;

  const Options& o_;
  const Kind& kind_;
  DuplicateGuard& guard_;
  std::string input_;                 // the list as messages name it
  ValueCharset cp866_;                // the values, made in CP866, checked as add checks them
  std::vector<Template> templates_;
  std::vector<int> templateOf_;       // by field: its template, -1 where none
  int baseTypeField_ = -1, boardNumField_ = -1;
  std::unordered_set<Text> tags_;     // the tags met, in lower case
  std::vector<Row> rows_;
  std::vector<EchoArea> hudson_;      // the Hudson areas, to be numbered under the save's lock
  long long listedTwice_ = 0, notOnly_ = 0, excepted_ = 0;
  std::string out_;                   // what Decide appends where it numbers areas
};

// The options an echo list asks, and those it does not take: a usage error.
void CheckEchoListOptions(const Options& o, const Kind& kind);

// What import --help says of echo lists.
std::string EchoListHelp();
