// Deterministic pseudo-random numbers for the demo content: every value is
// derived from the run's seed and a key naming what is generated, so the
// same seed always yields the same pages, whatever order they are asked in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace demo {

inline std::uint64_t mix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

class Rng {
 public:
  Rng(std::initializer_list<std::uint64_t> key) {
    for (std::uint64_t k : key) state_ = mix64(state_ ^ k);
  }
  std::uint64_t next() {
    state_ = mix64(state_);
    return state_;
  }
  // A whole number from lo to hi, both included.
  int range(int lo, int hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  bool chance(int percent) { return range(1, 100) <= percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[next() % v.size()];
  }

 private:
  std::uint64_t state_ = 0x5EED5EED5EED5EEDull;
};

}  // namespace demo
