/*
 * Turns an errno value and the action it interrupted into a DOS error number, throws that with its
 * code site as an IoErrorStop, and words a caught stop as the text to print.
 */
#include "files/io_error.h"

#include <string.h>

#include <cerrno>
#include <cstdio>

int DosErrorFor(int e, IoAction action) {
  switch (e) {
    case ENOENT: return action == IoAction::Create ? 3 : 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: case EBUSY: return 5;
    case ENOMEM: return kNoMemoryError;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    // EIO, for one, lands here: 100 on Read, 101 on Write or Open, 5 on Create.
    default: return action == IoAction::Read ? 100 : action == IoAction::Create ? 5 : 101;
  }
}

void StopWithIoError(int errnoValue, IoAction action, CodeSite site) {
  throw IoErrorStop{DosErrorFor(errnoValue, action), site, errnoValue, {}, 0};
}

void StopSave(int errnoValue, CodeSite site, const std::string& file, bool putBack) {
  if (putBack) StopWithIoError(errnoValue, IoAction::Write, site);
  throw IoErrorStop{kNotPutBackError, site, errnoValue, file, 0};
}

std::string SignalName(int sig) {
  // Null for a number without an abbreviation, such as a real-time signal, which then reads
  // "signal 40".
  const char* abbrev = sigabbrev_np(sig);
  return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

std::string IoErrorReport(const IoErrorStop& stop) {
  // Tested first because code is then 128 + the signal: SIGKILL's 137 would otherwise print as a
  // runtime error.
  if (stop.writerSignal != 0)
    return "The save's writer process was ended by " + SignalName(stop.writerSignal) + ": " + stop.file +
           " is as it was.\n";
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", stop.code % 1000,
                stop.site.segment, stop.site.offset);
  if (stop.code == kNotPutBackError) return line + stop.file + " could not be put back as it was: it may hold part of the section.\n";
  return line;
}
