/* Slows the calls a save makes by a random fraction of a millisecond, so
   that a kill at a random moment lands inside a save, not between them.
   Loaded into the real binary with LD_PRELOAD by the sudden-death test.
   With KESTREL_STOP_AT_FSYNC=N the program stops itself (SIGSTOP) right
   after its Nth flush, inside that save, and with KESTREL_STOP_AT_PWRITE=N
   right before its Nth write, for a test to act on a frozen program at a
   known moment. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static void Pause(void) {
  struct timespec t = {0, (long)(rand() % 400) * 1000L};
  nanosleep(&t, NULL);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  static long calls = 0, stopAt = -1;
  if (!real) {
    real = (ssize_t (*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
    const char* at = getenv("KESTREL_STOP_AT_PWRITE");
    stopAt = at ? atol(at) : -1;
  }
  if (++calls == stopAt) raise(SIGSTOP);
  Pause();
  ssize_t r = real(fd, buf, n, at);
  Pause();
  return r;
}

int ftruncate(int fd, off_t n) {
  static int (*real)(int, off_t);
  if (!real) real = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate");
  Pause();
  int r = real(fd, n);
  Pause();
  return r;
}

int fsync(int fd) {
  static int (*real)(int);
  static long calls = 0, stopAt = -1;
  if (!real) {
    real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    const char* at = getenv("KESTREL_STOP_AT_FSYNC");
    stopAt = at ? atol(at) : -1;
  }
  Pause();
  int r = real(fd);
  if (++calls == stopAt) raise(SIGSTOP);
  return r;
}
