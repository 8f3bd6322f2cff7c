// The digest the reference library computes for some bytes, in the upper-case hex of
// THashResultRec::HexUpper: what the digest functions under test must report.
#pragma once

#include <openssl/evp.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hash/HashCommon.h"

namespace korvtest {

inline std::string UpperHex(const EVP_MD* md, const uint8_t* data, std::size_t len) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data, len, digest, &n, md, nullptr);
  std::string hex = DigestToHex(digest, static_cast<int32_t>(n));
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

inline std::string UpperHex(const EVP_MD* md, const std::vector<uint8_t>& data) {
  return UpperHex(md, data.data(), data.size());
}

}  // namespace korvtest
