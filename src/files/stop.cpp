// The stop signals' one handler: it notes the first and wakes whoever waits.
#include "files/stop.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> StopSignal{0};
std::atomic<int> StopWake{-1};

// Only notes the signal and wakes the wait; errno is the interrupted code's and is kept.
void OnStop(int sig) {
  int none = 0;
  StopSignal.compare_exchange_strong(none, sig);
  if (const int fd = StopWake; fd >= 0) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &b, 1);
    errno = saved;
  }
}

}  // namespace

int PendingStopSignal() { return StopSignal; }

void NoteStopSignal(int sig) { OnStop(sig); }

void CatchStopSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void WakeOnStop(int fd) { StopWake = fd; }
