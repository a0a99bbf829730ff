#include "script/same_sections.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

// Two hashes of the key in one pass: MurmurHash64A's steps on two lanes of
// other seeds, the second a finger more of the print.
std::pair<uint64_t, uint64_t> KeyHashes(std::string_view key, uint64_t seed) {
  constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
  constexpr int r = 47;
  uint64_t a = seed ^ (key.size() * m), b = ~seed ^ (key.size() * m);
  auto mix = [&](uint64_t k) {
    k *= m;
    k ^= k >> r;
    k *= m;
    a = (a ^ k) * m;
    b = (b ^ (k + 0x9E3779B97F4A7C15ULL)) * m;
  };
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    uint64_t k;
    std::memcpy(&k, key.data() + i, 8);
    mix(k);
  }
  if (i < key.size()) {
    uint64_t k = 0;
    std::memcpy(&k, key.data() + i, key.size() - i);
    mix(k);
  }
  for (uint64_t* h : {&a, &b}) {
    *h ^= *h >> r;
    *h *= m;
    *h ^= *h >> r;
  }
  return {a, b};
}

}  // namespace

uint64_t KeyHash(std::string_view key, uint64_t seed) { return KeyHashes(key, seed).first; }

namespace {

constexpr uint64_t kLineBits = (uint64_t{1} << 40) - 1;

}  // namespace

SameSections::SameSections(long long size, Report report, std::size_t most) : report_(std::move(report)) {
  // A key for every 16 bytes of the file is more than any file holds.
  std::size_t slots = 1024;
  const auto wanted = static_cast<std::size_t>(std::max<long long>(size / 16, 0));
  const std::size_t top = std::max<std::size_t>(1024, most + most / 5);
  while (slots < wanted && slots * 2 <= top) slots *= 2;
  slots_ = slots;
  room_ = std::min(most, slots_ - slots_ / 8);
  table_.reset(new Slot[slots_]);
}

void SameSections::Begin(std::size_t share, std::size_t shares) {
  comingCount_ = comingFirst_ = 0;
  std::fill(table_.get(), table_.get() + slots_, Slot{});
  used_ = seen_ = 0;
  share_ = share;
  shares_ = shares;
  full_ = false;
  again_.clear();
}

void SameSections::Add(std::size_t identity, std::string_view key, long long line) {
  const auto [first, second] = KeyHashes(key, 0x9E3779B97F4A7C15ULL * (identity + 1));
  const uint64_t hash = first | 1;
  if (shares_ > 1 && (hash >> 40) % shares_ != share_) return;
  ++seen_;
  const uint64_t tag = (second & 0xFFFF) << 48 | static_cast<uint64_t>(identity & 0xFF) << 40;
  __builtin_prefetch(&table_[(hash >> 1) & (slots_ - 1)]);
  // Each key goes in as many keys after its slot was fetched, in the order they came.
  Coming& next = coming_[(comingFirst_ + comingCount_) % std::size(coming_)];
  if (comingCount_ == std::size(coming_)) {
    Put(next);
    comingFirst_ = (comingFirst_ + 1) % std::size(coming_);
    --comingCount_;
  }
  next = {hash, tag, line, identity};
  ++comingCount_;
}

void SameSections::Drain() {
  for (; comingCount_ > 0; --comingCount_) {
    Put(coming_[comingFirst_]);
    comingFirst_ = (comingFirst_ + 1) % std::size(coming_);
  }
}

void SameSections::Put(const Coming& key) {
  if (full_) return;
  for (std::size_t at = (key.hash >> 1) & (slots_ - 1);; at = (at + 1) & (slots_ - 1)) {
    Slot& slot = table_[at];
    if (slot.hash == 0) {
      if (used_ >= room_) {
        full_ = true;
        return;
      }
      slot = {key.hash, key.tag | (static_cast<uint64_t>(key.line) & kLineBits)};
      ++used_;
      return;
    }
    if (slot.hash == key.hash && (slot.rest & ~kLineBits) == key.tag) {
      const auto first = static_cast<long long>(slot.rest & kLineBits);
      if (shares_ > 1) return report_(key.line, first, key.identity);
      // Kept until the reading is known to be whole, within the same room:
      // a file of many repeats is read again in shares like any other.
      if (again_.size() >= room_ / 8) {
        full_ = true;
        return;
      }
      again_.push_back({key.line, first, key.identity});
      return;
    }
  }
}

bool SameSections::End() {
  Drain();
  if (full_) return false;
  for (const Again& a : again_) report_(a.line, a.first, a.identity);
  again_.clear();
  return true;
}

std::size_t SameSections::Shares() const { return seen_ / (room_ / 2) + 1; }
