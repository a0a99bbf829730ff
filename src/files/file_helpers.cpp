#include "files/file_helpers.h"

#include <unistd.h>

std::string DirectoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

std::string BaseOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool HasNul(const std::string& name) { return name.find('\0') != std::string::npos; }

bool WriteAll(int fd, const char* data, std::size_t size, long long at, std::size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t n = Retry([&] { return FileCalls.pwrite(fd, data + done, size - done, at + static_cast<long long>(done)); });
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}
bool WriteAll(int fd, std::string_view data, long long at) {
  std::size_t done;
  return WriteAll(fd, data.data(), data.size(), at, done);
}

bool ReadAll(int fd, char* data, std::size_t size, long long at) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = Retry([&] { return FileCalls.pread(fd, data + got, size - got, at + static_cast<long long>(got)); });
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

int CloseFd(int fd) {
  const int r = FileCalls.close(fd);
  return r != 0 && errno == EINTR ? 0 : r;
}
