// Two distinct texts with the same multiply-by-31 hash and the same xxHash32, made for a given
// prefix and suffix, so that duplicate removal can be shown to compare the texts themselves.
//
// From one multiply-by-31 state, two different two-character blocks often lead to the same next
// state; chaining such choices gives 2^N texts that share that hash, and a birthday search among
// them finds two with one xxHash32 as well.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/StrList.h"

namespace korvtest {

// Characters that are their own upper case in every locale and harmless in file names, masks
// and PATH entries.
inline constexpr std::string_view COLLISION_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=,.@#%";
// 2^19 candidates over 32-bit hashes: about 32 colliding pairs expected.
inline constexpr int COLLISION_CHOICES = 19;

inline uint32_t Hash31Step(uint32_t h, char c) {
  return (h * 31U) ^ static_cast<unsigned char>(c);
}

struct TCollidingPair {
  std::string First;
  std::string Second;
};

// prefix + middle + suffix with two different middles. With upperCased, the hashes that match are
// those of the locale upper-cased texts (the middles are their own upper case, so the upper-cased
// texts differ too).
inline TCollidingPair MakeCollidingPair(const std::string& prefix, const std::string& suffix,
                                        bool upperCased) {
  const std::string hashedPrefix = upperCased ? LocaleUpperCase(prefix) : prefix;
  const std::string hashedSuffix = upperCased ? LocaleUpperCase(suffix) : suffix;
  uint32_t state = Hash31(hashedPrefix);
  std::vector<std::pair<std::string, std::string>> steps;
  const size_t n = COLLISION_ALPHABET.size();
  int choices = 0;
  while (choices < COLLISION_CHOICES) {
    std::vector<std::pair<uint32_t, size_t>> next;
    next.reserve(n * n);
    for (size_t a = 0; a < n; ++a) {
      const uint32_t h = Hash31Step(state, COLLISION_ALPHABET[a]);
      for (size_t b = 0; b < n; ++b)
        next.emplace_back(Hash31Step(h, COLLISION_ALPHABET[b]), a * n + b);
    }
    std::sort(next.begin(), next.end());
    auto block = [n](size_t code) {
      return std::string{COLLISION_ALPHABET[code / n], COLLISION_ALPHABET[code % n]};
    };
    bool found = false;
    for (size_t i = 1; i < next.size() && !found; ++i) {
      if (next[i].first != next[i - 1].first) continue;
      steps.emplace_back(block(next[i - 1].second), block(next[i].second));
      state = next[i].first;
      found = true;
    }
    if (found) {
      ++choices;
    } else {
      // No two blocks meet from here: one common character moves the chain on.
      steps.emplace_back("Q", "Q");
      state = Hash31Step(state, 'Q');
    }
  }
  auto middle = [&steps](uint32_t bits) {
    std::string m;
    int choice = 0;
    for (const auto& [a, b] : steps) {
      if (a == b) {
        m += a;
      } else {
        m += ((bits >> choice++) & 1U) != 0 ? b : a;
      }
    }
    return m;
  };
  std::vector<std::pair<uint32_t, uint32_t>> hashes;
  hashes.reserve(size_t{1} << COLLISION_CHOICES);
  std::string text;
  for (uint32_t bits = 0; bits < (1U << COLLISION_CHOICES); ++bits) {
    text = hashedPrefix + middle(bits) + hashedSuffix;
    hashes.emplace_back(XxHash32(text.data(), text.size()), bits);
  }
  std::sort(hashes.begin(), hashes.end());
  for (size_t i = 1; i < hashes.size(); ++i) {
    if (hashes[i].first != hashes[i - 1].first) continue;
    return {prefix + middle(hashes[i - 1].second) + suffix,
            prefix + middle(hashes[i].second) + suffix};
  }
  throw std::runtime_error("no xxHash32 collision among the candidates");
}

}  // namespace korvtest
