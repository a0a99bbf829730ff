// The sections of one file that are the same to the board, found in memory
// that does not grow with the file: each identity's key is kept as an
// 80-bit fingerprint with the line where it was first seen. Where more keys
// come than there is room for, the file is read again, a share of the
// fingerprints at a time, with so many shares that each holds at most half
// the room (a share over twice its expected keys: never, for a hash).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// A key's hash (MurmurHash64A's steps, the first lane of the two a section's
// keys are stored by): fast, and two seeds give two independent ones.
uint64_t KeyHash(std::string_view key, uint64_t seed);

struct SameSections {
  // line: where a key stands again; first: where it stood first.
  using Report = std::function<void(long long line, long long first, std::size_t identity)>;

  // Room for the fingerprints of a file of size bytes, at most `most` keys;
  // each key seen again goes to report.
  SameSections(long long size, Report report, std::size_t most = kMostKeys);

  // Begins a reading of the file that looks at share of shares (0 of 1: all).
  void Begin(std::size_t share, std::size_t shares);
  // A section's key of identity, seen on line (lines in the file's order:
  // the first seen is the one reported as first). A key outside this
  // reading's share is passed over.
  void Add(std::size_t identity, std::string_view key, long long line);
  // After a reading of all: true when every key had room, and then each one
  // seen again has been reported, in the file's order. Otherwise Shares()
  // tells how many readings, one share each, the file needs; in those, each
  // is reported as it is seen.
  bool End();
  std::size_t Shares() const;

  static constexpr std::size_t kMostKeys = 222000;  // 4 MB of fingerprints

 private:
  struct Slot {
    uint64_t hash = 0;  // 0: empty
    uint64_t rest = 0;  // 16 more bits of fingerprint, 8 of identity, 40 of line
  };
  struct Again {
    long long line, first;
    std::size_t identity;
  };
  // Keys on their way into the table: their slots are fetched from memory
  // a few keys ahead, which the table's size otherwise makes each one wait for.
  struct Coming {
    uint64_t hash, tag;
    long long line;
    std::size_t identity;
  };
  void Drain();
  void Put(const Coming& key);
  Report report_;
  std::size_t slots_ = 0, room_ = 0;
  std::unique_ptr<Slot[]> table_;
  std::size_t used_ = 0, seen_ = 0, share_ = 0, shares_ = 1;
  bool full_ = false;
  std::vector<Again> again_;
  Coming coming_[16];
  std::size_t comingFirst_ = 0, comingCount_ = 0;
};
