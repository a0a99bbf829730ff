#include "config/option_reader.h"

#include <cstdlib>
#include <utility>

namespace {

// Where a reading stands: the next word, and what it has found so far.
struct Reading {
  std::span<const std::string> args;
  std::span<const OptionSpec> table;
  std::size_t next = 0;
  OptionsRead read = {};
};

void Fail(Reading& r, OptionFaultKind kind, std::string name) {
  r.read.fault = OptionFault{.kind = kind, .name = std::move(name)};
}

// An option found, its value settled: kept, or refused as another command's.
void Take(Reading& r, const OptionSpec& o, std::string name, std::optional<std::string> value) {
  if (!o.taken) return Fail(r, OptionFaultKind::NotTaken, std::move(name));
  r.read.options.push_back({.id = o.id, .value = std::move(value), .name = std::move(name)});
}

// The value of an option that needs one and was not given it in its own
// word: the next word, whatever it looks like.
void TakeNextWord(Reading& r, const OptionSpec& o, std::string name) {
  if (r.next >= r.args.size()) return Fail(r, OptionFaultKind::NeedsValue, std::move(name));
  Take(r, o, std::move(name), r.args[r.next++]);
}

// The option a long name names: itself, or the one option it begins; none
// when it begins several.
const OptionSpec* LongNamed(std::string_view given, std::span<const OptionSpec> table) {
  const OptionSpec* begun = nullptr;
  int begins = 0;
  for (const OptionSpec& o : table) {
    if (o.name.empty() || given.empty()) continue;
    if (o.name == given) return &o;
    if (o.name.starts_with(given)) {
      begun = &o;
      ++begins;
    }
  }
  return begins == 1 ? begun : nullptr;
}

const OptionSpec* Lettered(char letter, std::span<const OptionSpec> table) {
  for (const OptionSpec& o : table)
    if (o.letter != 0 && o.letter == letter) return &o;
  return nullptr;
}

// --name, --name=value or --name value; an unknown one named as written.
void ReadLong(Reading& r, std::string_view word) {
  const std::string_view body = word.substr(2);
  const std::size_t equals = body.find('=');
  const OptionSpec* o = LongNamed(body.substr(0, equals), r.table);
  if (o == nullptr) return Fail(r, OptionFaultKind::Unknown, std::string(word));
  std::string name = "--" + std::string(o->name);
  if (equals == std::string_view::npos) {
    if (o->needsValue) return TakeNextWord(r, *o, std::move(name));
    return Take(r, *o, std::move(name), std::nullopt);
  }
  if (!o->needsValue) return Fail(r, OptionFaultKind::TakesNoValue, std::move(name));
  Take(r, *o, std::move(name), std::string(body.substr(equals + 1)));
}

// -n, -nv, -dDIR or -d DIR: the rest of a cluster after a letter that needs
// a value is that value.
void ReadShort(Reading& r, std::string_view word) {
  for (std::size_t at = 1; at < word.size() && !r.read.fault; ++at) {
    std::string name = {'-', word[at]};
    const OptionSpec* o = Lettered(word[at], r.table);
    if (o == nullptr) return Fail(r, OptionFaultKind::Unknown, std::move(name));
    if (!o->needsValue) {
      Take(r, *o, std::move(name), std::nullopt);
    } else if (at + 1 < word.size()) {
      return Take(r, *o, std::move(name), std::string(word.substr(at + 1)));
    } else {
      return TakeNextWord(r, *o, std::move(name));
    }
  }
}

}  // namespace

OptionsRead ReadOptions(std::span<const std::string> args, std::span<const OptionSpec> table, OptionsEnd end) {
  Reading r{.args = args, .table = table};
  const bool anywhere = end == OptionsEnd::AtDoubleDash && std::getenv("POSIXLY_CORRECT") == nullptr;
  while (r.next < args.size() && !r.read.fault) {
    const std::string& word = args[r.next];
    if (word.size() < 2 || word[0] != '-') {
      if (!anywhere) break;
      r.read.operands.push_back(word);
      ++r.next;
      continue;
    }
    ++r.next;
    if (word == "--") break;
    if (word[1] == '-') ReadLong(r, word);
    else ReadShort(r, word);
  }
  if (!r.read.fault) r.read.operands.insert(r.read.operands.end(), args.begin() + static_cast<long>(r.next), args.end());
  return r.read;
}

std::string OptionFaultText(const OptionFault& fault, std::string_view command) {
  const std::string quoted = "'" + fault.name + "'";
  switch (fault.kind) {
    case OptionFaultKind::Unknown: return "unknown option " + quoted;
    case OptionFaultKind::TakesNoValue: return "option " + quoted + " takes no value";
    case OptionFaultKind::NeedsValue: return "option " + quoted + " needs a value";
    case OptionFaultKind::NotTaken: return "option " + quoted + " is not one of " + std::string(command) + "'s";
    case OptionFaultKind::Unexpected: return "unexpected argument " + quoted;
  }
  return "unknown option " + quoted;
}
