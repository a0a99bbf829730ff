/* Slows the calls a save makes by a random fraction of a millisecond, so
   that a kill at a random moment lands inside a save, not between them.
   Loaded into the real binary with LD_PRELOAD by the sudden-death test.
   With KESTREL_STOP_AT_FSYNC=N the program stops itself (SIGSTOP) right
   after its Nth flush, inside that save, with KESTREL_STOP_AT_PWRITE=N
   right before its Nth write, with KESTREL_STOP_AT_FLOCK=N right after it
   took its Nth exclusive flock (holding the control file, nothing written
   yet), and with KESTREL_STOP_AT_LINK=N right before its Nth link (a new
   control file written and flushed beside its name, not yet given it), for
   a test to act on a frozen program at a known moment. With
   KESTREL_STOP_IN_PWRITE=N the Nth write is made in two halves, and the
   program stops between them, with part of its section in the file, as a
   reader that took no lock would find it. The calls are counted across the
   program and the writers it starts for its saves, in memory they share. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

/* The counts of writes, flushes, locks and links, shared with every process
   forked from this one; and where each is to stop (-1: never). */
static long* Counts;
static long StopAtWrite = -1, StopAtFlush = -1, StopAtLock = -1, StopAtLink = -1, StopInWrite = -1;

static long StopAt(const char* name) {
  const char* v = getenv(name);
  return v ? atol(v) : -1;
}

__attribute__((constructor)) static void Start(void) {
  Counts = mmap(NULL, 5 * sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Counts == MAP_FAILED) Counts = NULL;
  StopAtWrite = StopAt("KESTREL_STOP_AT_PWRITE");
  StopAtFlush = StopAt("KESTREL_STOP_AT_FSYNC");
  StopAtLock = StopAt("KESTREL_STOP_AT_FLOCK");
  StopAtLink = StopAt("KESTREL_STOP_AT_LINK");
  StopInWrite = StopAt("KESTREL_STOP_IN_PWRITE");
}

/* Counts a call of kind (0 write, 1 flush, 2 lock, 3 link, 4 a write to split); true when it is the one to stop at. */
static int Reached(int kind, long at) {
  return Counts && __atomic_add_fetch(&Counts[kind], 1, __ATOMIC_SEQ_CST) == at;
}

static void Pause(void) {
  struct timespec t = {0, (long)(rand() % 400) * 1000L};
  nanosleep(&t, NULL);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (!real) real = (ssize_t (*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite");
  if (Reached(0, StopAtWrite)) raise(SIGSTOP);
  if (Reached(4, StopInWrite) && n > 1) {
    ssize_t half = real(fd, buf, n / 2, at);
    if (half <= 0) return half;
    raise(SIGSTOP);
    ssize_t rest = real(fd, (const char*)buf + half, n - (size_t)half, at + half);
    return rest < 0 ? half : half + rest;
  }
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
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  Pause();
  int r = real(fd);
  if (Reached(1, StopAtFlush)) raise(SIGSTOP);
  return r;
}

int flock(int fd, int op) {
  static int (*real)(int, int);
  if (!real) real = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
  int r = real(fd, op);
  if (r == 0 && (op & LOCK_EX) && Reached(2, StopAtLock)) raise(SIGSTOP);
  return r;
}

int link(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
  if (Reached(3, StopAtLink)) raise(SIGSTOP);
  return real(from, to);
}
