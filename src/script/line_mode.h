// kestrel-util add KIND on a terminal, without FIELD=VALUE: the form's
// fields asked one after the other as plain lines, for a terminal that
// cannot show the picture, a screen reader and a serial line alike.
#pragma once

#include <string>

#include "script/command.h"
#include "script/duplicates.h"

// Whether a command is to ask its fields: add with a KIND alone, standard
// input a terminal.
bool AsksFields(const Options& o, const ScriptStreams& io);

// Asks each field of kind in turn on io.in, for the control file in the
// control directory already loaded (ControlDir), its question on io.err in the
// locale's charset: the form's label, the longest answer, the choices
// numbered, the default. Each answer is checked as add checks it, the
// duplicate guard included, and asked again with the reason when refused.
// Then, unless it is a dry run, the section is shown and the save question
// asked. Returns the section, noted in guard for the save. A Refusal when
// the input ends or the answer is "n": nothing is to be written. A stop
// signal while it waits ends it (SignalStop).
std::string AskedSection(const Options& o, const Kind& kind, const ValueCharset& charset, const ScriptStreams& io,
                         DuplicateGuard& guard);
