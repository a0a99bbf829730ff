#include "files/io_error.h"

#include <cerrno>
#include <cstdio>

int DosErrorFor(int e, IoAction action) {
  switch (e) {
    case ENOENT: return action == IoAction::Create ? 3 : 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: case EBUSY: return 5;
    case ENOSPC: case EDQUOT: case EFBIG: return 101;
    default: return action == IoAction::Read ? 100 : action == IoAction::Create ? 5 : 101;
  }
}

void StopWithIoError(int errnoValue, IoAction action, CodeSite site) {
  throw IoErrorStop{DosErrorFor(errnoValue, action), site, errnoValue};
}

std::string IoErrorReport(const IoErrorStop& stop) {
  char line[48];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\n", stop.code % 1000,
                stop.site.segment, stop.site.offset);
  return line;
}
