// The digest primitives in every form against published vectors and against libcrypto and zlib.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hash/CpuFeatures.h"
#include "hash/Crc32.h"
#include "hash/HashCommon.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/Sha256.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Runs MD5, SHA-1, SHA-256 and CRC32 through tables of function pointers, so that one test body
// serves several algorithms and each form listed for them. DigestInPieces folds a context's Init,
// Update, UpdateLarge and Final into one call that feeds a message in uneven pieces; its hex text
// is then compared with fixed vectors or with the result of EVP_Digest. Random input comes from
// fixed seeds, so a failure at some length and offset can be repeated. Forms the CPU lacks drop
// out of the shared loops through their support probe, and the parameterised tests report them as
// skipped.
TBytes RandomBytes(std::size_t len, uint32_t seed) {
  std::mt19937 gen(seed);
  TBytes b(len);
  for (auto& c : b) c = static_cast<uint8_t>(gen());
  return b;
}

// Uneven update pieces, so that partial blocks are filled from every offset.
constexpr std::size_t PIECES[] = {1, 63, 64, 65, 7, 1000, 3, 64512, 128, 70000, 5, 100000};

// The functions are template arguments, so each instantiation has the same plain signature and
// fits the Compute pointer of TDigestKind, although the context types differ.
template <typename TContext, void (*Init)(TContext&),
          void (*Update)(TContext&, const void*, uint16_t),
          void (*UpdateLarge)(TContext&, const void*, int32_t), void (*Final)(TContext&, uint8_t*),
          int32_t Size>
std::string DigestInPieces(TDigestCompressFunc compress, const uint8_t* data, std::size_t len) {
  TContext ctx;
  Init(ctx);
  // Has to follow Init, which sets its own choice of compression; the override then holds for the
  // updates and for the padding blocks that Final compresses.
  if (compress != nullptr) ctx.Compress = compress;
  std::size_t i = 0;
  for (std::size_t done = 0; done < len; ++i) {
    // The sizes are taken in turn and start over after the last, and the final piece is cut to
    // what is left. A 200-byte message goes in as 1, 63, 64, 65 and 7 bytes: the second piece
    // exactly completes a block, the fourth leaves one byte buffered for the fifth to join.
    std::size_t n = std::min(PIECES[i % std::size(PIECES)], len - done);
    // Update takes a 16-bit length, so larger pieces must go the other way or they would be
    // truncated. The piece after cutting decides: of 129024 bytes, 63181 are left when the 70000
    // entry comes up, which still fits Update, while 204800 bytes send the full 70000 through
    // UpdateLarge.
    if (n <= UINT16_MAX) {
      Update(ctx, data + done, static_cast<uint16_t>(n));
    } else {
      UpdateLarge(ctx, data + done, static_cast<int32_t>(n));
    }
    done += n;
  }
  uint8_t digest[Size];
  Final(ctx, digest);
  return DigestToHex(digest, Size);
}

// total bytes of chunk repeated (the last copy cut short), through UpdateLarge with the form Init
// chooses.
template <typename TContext, void (*Init)(TContext&),
          void (*UpdateLarge)(TContext&, const void*, int32_t), void (*Final)(TContext&, uint8_t*),
          int32_t Size>
std::string DigestRepeated(const uint8_t* chunk, std::size_t chunkLen, std::size_t total) {
  TContext ctx;
  Init(ctx);
  for (std::size_t done = 0; done < total;) {
    std::size_t n = std::min(chunkLen, total - done);
    // Each round passes the chunk from its first byte again, so a message of hundreds of megabytes
    // needs only one chunk in memory. chunkLen must fit in int32_t.
    UpdateLarge(ctx, chunk, static_cast<int32_t>(n));
    done += n;
  }
  uint8_t digest[Size];
  Final(ctx, digest);
  return DigestToHex(digest, Size);
}

// One row per algorithm. Compute takes the compression to force, or nullptr to keep Init's;
// ComputeRepeated has no such parameter. Fast may be called only when FastSupported returns true.
struct TDigestKind {
  const char* Name;
  std::string (*Compute)(TDigestCompressFunc, const uint8_t*, std::size_t);
  std::string (*ComputeRepeated)(const uint8_t*, std::size_t, std::size_t);
  TDigestCompressFunc Portable;  // MD5: the reference; SHA: the form without the extensions
  TDigestCompressFunc Fast;
  bool (*FastSupported)();
  const EVP_MD* (*Reference)();
};

// Stands in the support column for forms that need no CPU extension, so callers can ask the probe
// without a special case for null.
bool Always() {
  return true;
}

const TDigestKind DIGESTS[] = {
    {"MD5",
     DigestInPieces<TMd5Context, Md5Init, Md5Update, Md5UpdateLarge, Md5Final, MD5_DIGEST_SIZE>,
     DigestRepeated<TMd5Context, Md5Init, Md5UpdateLarge, Md5Final, MD5_DIGEST_SIZE>,
     Md5CompressReference, Md5CompressFast, Always, EVP_md5},
    {"SHA-1",
     DigestInPieces<TSha1Context, Sha1Init, Sha1Update, Sha1UpdateLarge, Sha1Final,
                    SHA1_DIGEST_SIZE>,
     DigestRepeated<TSha1Context, Sha1Init, Sha1UpdateLarge, Sha1Final, SHA1_DIGEST_SIZE>,
     Sha1CompressPortable, Sha1CompressFast, Sha1FastSupported, EVP_sha1},
    {"SHA-256",
     DigestInPieces<TSha256Context, Sha256Init, Sha256Update, Sha256UpdateLarge, Sha256Final,
                    SHA256_DIGEST_SIZE>,
     DigestRepeated<TSha256Context, Sha256Init, Sha256UpdateLarge, Sha256Final, SHA256_DIGEST_SIZE>,
     Sha256CompressPortable, Sha256CompressFast, Sha256FastSupported, EVP_sha256},
};

// The name must be spelled as in DIGESTS, hyphen included ("SHA-1"), because the iterator found is
// dereferenced directly. The comparison is by content, since one side is a std::string.
const TDigestKind& Digest(const std::string& name) {
  return *std::find_if(std::begin(DIGESTS), std::end(DIGESTS),
                       [&](const TDigestKind& d) { return d.Name == name; });
}

// The forms to check: nullptr is the one Init chooses.
std::vector<TDigestCompressFunc> FormsOf(const TDigestKind& d) {
  // Init's choice may be the same function as one of the others; it stays in the list because it
  // also tests the choice itself. MD5 gets three forms on any CPU, the SHA digests two or three.
  std::vector<TDigestCompressFunc> forms = {nullptr, d.Portable};
  if (d.FastSupported()) forms.push_back(d.Fast);
  return forms;
}

std::string Reference(const EVP_MD* md, const uint8_t* data, std::size_t len) {
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // string cannot do. The call sets n to the digest's length, so this one helper serves 16, 20 and
  // 32 byte digests.
  EXPECT_EQ(EVP_Digest(data, len, digest, &n, md, nullptr), 1);
  return DigestToHex(digest, static_cast<int32_t>(n));
}

TEST(DigestTest, PublishedVectors) {
  struct Case {
    const char* Digest;
    std::string Input;
    const char* Expected;
  };
  // Long enough to go round the whole PIECES list, which adds up to 235848 bytes, four times, so
  // both update functions take part in these vectors.
  const std::string million(1000000, 'a');
  const Case cases[] = {
      // RFC 1321, appendix A.5
      {"MD5", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"MD5", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"MD5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"MD5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"MD5", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"MD5", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"MD5", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // FIPS 180-4 examples
      {"SHA-1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"SHA-1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SHA-1", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"SHA-1", million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"SHA-256", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"SHA-256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"SHA-256", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"SHA-256", million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    const TDigestKind& d = Digest(c.Digest);
    for (TDigestCompressFunc form : FormsOf(d)) {
      EXPECT_EQ(d.Compute(form, reinterpret_cast<const uint8_t*>(c.Input.data()), c.Input.size()),
                c.Expected)
          << c.Digest << " of " << c.Input.size() << " bytes";
    }
  }
}

// Runs of "a" around the padding boundary (the length field no longer fits after the 0x80 byte
// from 56 bytes a block on): every form, against digests written out.
TEST(DigestTest, PaddingBoundaries) {
  struct Case {
    std::size_t Length;
    const char* Md5;
    const char* Sha1;
    const char* Sha256;
  };
  // The 0x80 byte and the 8-byte length need 9 bytes: 55 + 9 = 64 just fills one block, while 56
  // spills into a second. 119 and 120 repeat this one block later (119 + 9 = 128). 63 leaves room
  // for the 0x80 byte alone, and 64 leaves nothing buffered, so the padding makes a block of its
  // own.
  const Case cases[] = {
      {55, "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a",
       "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {56, "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699",
       "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {57, "652b906d60af96844ebd21b674f35e93", "f08f24908d682555111be7ff6f004e78283d989a",
       "f13b2d724659eb3bf47f2dd6af1accc87b81f09f59f2b75e5c0bed6589dfe8c6"},
      {63, "b06521f39153d618550606be297466d5", "03f09f5b158a7a8cdad920bddc29b81c18a551f5",
       "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {64, "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d",
       "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {119, "8a7bd0732ed6a28ce75f6dabc90e1613", "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56",
       "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {120, "5f61c0ccad4cac44c75ff505e1f1e537", "f34c1488385346a55709ba056ddd08280dd4c6d6",
       "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
  };
  for (const Case& c : cases) {
    const std::string input(c.Length, 'a');
    const auto* data = reinterpret_cast<const uint8_t*>(input.data());
    // std::pair deduces const char* for both members, so the three elements have one type and can
    // form the braced list. The names must match those in DIGESTS.
    for (const auto& [name, expected] :
         {std::pair{"MD5", c.Md5}, std::pair{"SHA-1", c.Sha1}, std::pair{"SHA-256", c.Sha256}}) {
      const TDigestKind& d = Digest(name);
      for (TDigestCompressFunc form : FormsOf(d)) {
        EXPECT_EQ(d.Compute(form, data, c.Length), expected) << name << " of " << c.Length;
      }
    }
  }
}

// The first argument of Update is the CRC so far, 0 for a new message, and the result can be
// passed back in to continue. The two accelerated rows share one probe, so a CPU that passes it
// must be able to run both.
struct TCrcForm {
  const char* Name;
  uint32_t (*Update)(uint32_t, const void*, int32_t);
  bool (*Supported)();
};
const TCrcForm CRC_FORMS[] = {
    {"default", Crc32Update, Always},
    {"portable", Crc32UpdatePortable, Always},
    {"clmul128", Crc32UpdateClmul128, Crc32FastSupported},
    {"fast", Crc32UpdateFast, Crc32FastSupported},
};

TEST(Crc32Test, PublishedVectorsAndNullData) {
  struct Case {
    std::string Input;
    uint32_t Expected;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const TCrcForm& form : CRC_FORMS) {
    if (!form.Supported()) continue;
    for (const Case& c : cases) {
      EXPECT_EQ(form.Update(0, c.Input.data(), static_cast<int32_t>(c.Input.size())), c.Expected)
          << form.Name << " of " << c.Input;
    }
    // Null data gives 0 whatever the running value and length, as zlib's crc32 does. With real
    // data, a zero or negative length returns the running value unchanged, so an empty piece
    // cannot disturb a CRC under way.
    EXPECT_EQ(form.Update(0x12345678, nullptr, 10), 0u) << form.Name;
    EXPECT_EQ(form.Update(0x12345678, "x", 0), 0x12345678u) << form.Name;
    EXPECT_EQ(form.Update(0x12345678, "x", -1), 0x12345678u) << form.Name;
  }
}

std::vector<std::size_t> CrossCheckLengths() {
  std::vector<std::size_t> lengths;
  // Goes through each tail length after zero to four whole 64-byte blocks, where the switches
  // between wide loops and leftover bytes lie.
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  // Three bytes to either side of each base, so a loop that stops one step early or late shows up.
  // 129024 is twice 64512, and 204800 and 307200 are two and three times 102400.
  for (std::size_t base : {1024u, 4096u, 64512u, 65536u, 102400u, 129024u, 204800u, 307200u}) {
    for (std::size_t n = base - 3; n <= base + 3; ++n) lengths.push_back(n);
  }
  lengths.push_back(1 << 20);
  return lengths;
}

TEST(DigestTest, BothFormsMatchLibcryptoOnRandomData) {
  // The 16 spare bytes let the longest length start at a shifted offset and still end inside the
  // buffer.
  const TBytes data = RandomBytes((1 << 20) + 16, 1);
  for (const TDigestKind& d : DIGESTS) {
    for (std::size_t len : CrossCheckLengths()) {
      for (std::size_t offset : {0, 1}) {  // unaligned input too
        // Computed once for each length and offset, outside the loop over forms. Shifting the
        // start changes the message as well as its alignment, so the two offsets have different
        // digests.
        const std::string expected = Reference(d.Reference(), data.data() + offset, len);
        for (TDigestCompressFunc form : FormsOf(d)) {
          ASSERT_EQ(d.Compute(form, data.data() + offset, len), expected)
              << d.Name << " length " << len << " offset " << offset;
        }
      }
    }
  }
}

TEST(Crc32Test, EveryFormMatchesZlibOnRandomData) {
  const TBytes data = RandomBytes((1 << 20) + 16, 2);
  for (std::size_t len : CrossCheckLengths()) {
    for (std::size_t offset : {0, 3}) {
      const uint8_t* p = data.data() + offset;
      const uint32_t expected = static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(len)));
      for (const TCrcForm& form : CRC_FORMS) {
        if (!form.Supported()) continue;
        ASSERT_EQ(form.Update(0, p, static_cast<int32_t>(len)), expected)
            << form.Name << " length " << len << " offset " << offset;
        // Continued in uneven pieces from a running value.
        uint32_t crc = 0;
        std::size_t i = 0;
        // For length 0 the loop does not run and crc keeps its 0, which is also the CRC32 of no
        // data.
        for (std::size_t done = 0; done < len; ++i) {
          std::size_t n = std::min(PIECES[i % std::size(PIECES)], len - done);
          // Each result is the start value of the next call. This checks that a form hands back a
          // complete CRC, not an inner state, at whatever length the piece ends.
          crc = form.Update(crc, p + done, static_cast<int32_t>(n));
          done += n;
        }
        ASSERT_EQ(crc, expected) << form.Name << " in pieces, length " << len;
      }
    }
  }
}

// The fast forms on their own: the checks above take them only where the CPU has them, so here
// their absence is said, not passed over.
class FastDigestFormTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FastDigestFormTest, MatchesLibcryptoOnRandomData) {
  const TDigestKind& d = Digest(GetParam());
  // MD5's probe is Always, so this skip can happen only for the two SHA digests, which is why the
  // message speaks of SHA extensions alone.
  if (!d.FastSupported()) {
    GTEST_SKIP() << "this CPU lacks the SHA extensions (SHA-NI with SSE4.1): the fast " << d.Name
                 << " form cannot run here; the portable and default forms were checked";
  }
  const TBytes data = RandomBytes((1 << 20) + 16, 4);
  for (std::size_t len : CrossCheckLengths()) {
    // Passing d.Fast replaces whatever Init chose, so the fast form runs even if Init would prefer
    // another. The input starts one byte into the buffer.
    ASSERT_EQ(d.Compute(d.Fast, data.data() + 1, len),
              Reference(d.Reference(), data.data() + 1, len))
        << d.Name << " length " << len;
  }
}

INSTANTIATE_TEST_SUITE_P(Digests, FastDigestFormTest, ::testing::Values("MD5", "SHA-1", "SHA-256"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           // GoogleTest accepts only letters, digits and underscores in the name
                           // of a parameterised test, so "SHA-1" becomes "SHA1". The names must
                           // still differ from each other afterwards.
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// The MD5 reference is never used by a digest: the fast compression, the one every MD5 uses, is
// checked against it here, state word by state word, from random states over runs of random
// blocks at every alignment.
TEST(Md5CompressTest, FastMatchesTheReferenceOverRandomBlocks) {
  constexpr std::size_t MAX_BLOCKS = 64;
  // One block more than the longest run, so that even a run of 64 blocks can be shifted through a
  // whole block's worth of start positions.
  const TBytes data = RandomBytes((MAX_BLOCKS + 1) * DIGEST_BLOCK_BYTES, 12);
  std::mt19937 gen(13);
  for (int round = 0; round < 3000; ++round) {
    uint32_t fast[4];
    for (uint32_t& word : fast) word = static_cast<uint32_t>(gen());
    uint32_t reference[4];
    // Both forms update the state in place, so the copy must be taken before either runs.
    std::copy(std::begin(fast), std::end(fast), std::begin(reference));
    // Zero blocks is a possible draw too, and both forms must then leave the same state.
    const std::size_t count = gen() % (MAX_BLOCKS + 1);
    // The + 1 makes the last fitting start reachable. With 64-byte blocks the data is 4160 bytes:
    // a run of 64 blocks takes 4096 and may start at 0 to 64, and from 64 it ends exactly at the
    // end of the data.
    const std::size_t offset = gen() % (data.size() - count * DIGEST_BLOCK_BYTES + 1);
    Md5CompressFast(fast, data.data() + offset, count);
    Md5CompressReference(reference, data.data() + offset, count);
    ASSERT_TRUE(std::equal(std::begin(fast), std::end(fast), std::begin(reference)))
        << "round " << round << ", " << count << " blocks at offset " << offset;
  }
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TCrcForm. Without it a failing parameter would be printed as the raw bytes of the struct.
void PrintTo(const TCrcForm& form, std::ostream* os) {
  *os << form.Name;
}

class FastCrcFormTest : public ::testing::TestWithParam<TCrcForm> {};

TEST_P(FastCrcFormTest, MatchesZlibOnRandomData) {
  const TCrcForm& form = GetParam();
  // The default and portable rows have the probe Always, so only the two carry-less multiplication
  // rows can be skipped.
  if (!form.Supported()) {
    GTEST_SKIP() << "this CPU lacks carry-less multiplication (PCLMULQDQ with SSE4.1): the "
                 << form.Name << " CRC32 form cannot run here; the portable form was checked";
  }
  const TBytes data = RandomBytes((1 << 20) + 16, 5);
  for (std::size_t len : CrossCheckLengths()) {
    ASSERT_EQ(form.Update(0, data.data() + 3, static_cast<int32_t>(len)),
              static_cast<uint32_t>(crc32(0, data.data() + 3, static_cast<uInt>(len))))
        << form.Name << " length " << len;
  }
}

INSTANTIATE_TEST_SUITE_P(Crc32, FastCrcFormTest, ::testing::ValuesIn(CRC_FORMS),
                         [](const ::testing::TestParamInfo<TCrcForm>& info) {
                           // The names go into the test names unchanged, so a new row in CRC_FORMS
                           // needs a unique name of letters, digits and underscores.
                           return std::string(info.param.Name);
                         });

// The one probe every kernel asks reads what the compiler's own detection reads, the operating
// system's saving of the 256-bit registers included; each fast form follows it.
TEST(CpuFeaturesTest, AgreeWithTheCompilersDetection) {
  const TCpuFeatures& f = CpuFeatures();
#ifdef KORV_HASH_X86
  // The builtin returns an int that is nonzero, not necessarily 1, when the feature is there; the
  // comparison makes it a bool.
  EXPECT_EQ(f.Sse41, __builtin_cpu_supports("sse4.1") != 0);
  EXPECT_EQ(f.Pclmul, __builtin_cpu_supports("pclmul") != 0);
  EXPECT_EQ(f.Sha, __builtin_cpu_supports("sha") != 0);
  EXPECT_EQ(f.Avx2, __builtin_cpu_supports("avx2") != 0);
  EXPECT_EQ(f.Vpclmulqdq, __builtin_cpu_supports("vpclmulqdq") != 0);
#else
  // With every flag false, the combined checks below also require each fast form to report itself
  // unsupported.
  EXPECT_FALSE(f.Sse41 || f.Pclmul || f.Sha || f.Avx2 || f.Vpclmulqdq);
#endif
  EXPECT_EQ(CpuHasShaExtensions(), f.Sha && f.Sse41);
  EXPECT_EQ(CpuHasClmul(), f.Pclmul && f.Sse41);
  // The wide form needs all that the narrow one needs and two features more, so wide support
  // without CpuHasClmul would be an error.
  EXPECT_EQ(CpuHasWideClmul(), f.Pclmul && f.Sse41 && f.Avx2 && f.Vpclmulqdq);
  EXPECT_EQ(Sha1FastSupported(), CpuHasShaExtensions());
  EXPECT_EQ(Sha256FastSupported(), CpuHasShaExtensions());
  EXPECT_EQ(Crc32FastSupported(), CpuHasClmul());
}

TEST(DigestTest, FinalWipesTheContext) {
  TSha256Context ctx;
  Sha256Init(ctx);
  Sha256Update(ctx, "abc", 3);
  uint8_t digest[SHA256_DIGEST_SIZE];
  Sha256Final(ctx, digest);
  // Looks at the whole object, the Compress pointer included. A context therefore has to go
  // through Init again before it can take another message.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&ctx);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof ctx, [](uint8_t b) { return b == 0; }));
}

// A message of more than 2^32 bits: the bit count must carry into its upper half.
TEST(DigestTest, LengthBeyond32BitCount) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "too slow under sanitizers";
#endif
  constexpr std::size_t CHUNK = 4 << 20;
  // 512 MiB is 2^29 bytes, or exactly 2^32 bits, and the 4099 bytes more add 32792. The count is
  // thus 1 in the upper half and 32792 in the lower; if the carry were lost, the padding would
  // claim a message of 4099 bytes. The odd tail also leaves 3 bytes in a partial block.
  constexpr std::size_t TOTAL = (std::size_t{512} << 20) + 4099;
  TBytes chunk = RandomBytes(CHUNK, 3);
  // The form Init chooses, fast or portable, whatever this CPU offers.
  for (const TDigestKind& d : DIGESTS) {
    // The deleter frees the context on the early returns of the assertions below too.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ref(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    ASSERT_EQ(EVP_DigestInit_ex(ref.get(), d.Reference(), nullptr), 1);
    for (std::size_t done = 0; done < TOTAL;) {
      // Cuts the message just as DigestRepeated does, 128 whole chunks and then the first 4099
      // bytes of the chunk, so both sides hash the same bytes.
      std::size_t n = std::min(CHUNK, TOTAL - done);
      ASSERT_EQ(EVP_DigestUpdate(ref.get(), chunk.data(), n), 1);
      done += n;
    }
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    ASSERT_EQ(EVP_DigestFinal_ex(ref.get(), digest, &n), 1);
    EXPECT_EQ(d.ComputeRepeated(chunk.data(), CHUNK, TOTAL),
              DigestToHex(digest, static_cast<int32_t>(n)))
        << d.Name;
  }
}

}  // namespace
