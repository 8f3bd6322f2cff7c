// Single-core throughput of each checksum in both of our forms, next to libcrypto's EVP digests
// and zlib's crc32 on the same buffer, followed by a table of the ratios against the targets.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hash/Crc32.h"
#include "hash/HashCommon.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/Sha256.h"

namespace {

// Times digest and CRC code on one shared 4 MiB buffer and compares the rates. RegisterAll adds
// benchmarks at run time under names of the form "digest/form", TRateReporter stores the best rate
// under the same name, and PrintRatios looks the rates up by rebuilding it. The names in
// COMPARISONS therefore have to match those RegisterAll uses, and registration has to come before
// the run, which has to come before the table.
constexpr std::size_t BUFFER_SIZE = 4 << 20;

// Built on the first call and shared after that, so the forms are measured on the same bytes. The
// fixed seed repeats those bytes from one run to the next. Callers fetch it before their timed
// loop, which keeps the filling out of the measurement.
const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(BUFFER_SIZE);
    std::mt19937 gen(42);
    for (auto& c : b) c = static_cast<uint8_t>(gen());
    return b;
  }();
  return buffer;
}

// The context type and its functions are template arguments, so one body serves the three digests
// and each instance has the plain signature that TDigestRow::Run stores. Size must be the full
// digest length, because Final writes into an array of that size.
template <typename TContext, void (*Init)(TContext&),
          void (*UpdateLarge)(TContext&, const void*, int32_t), void (*Final)(TContext&, uint8_t*),
          int32_t Size>
void OurDigest(benchmark::State& state, TDigestCompressFunc compress) {
  const auto& buf = Buffer();
  uint8_t digest[Size];
  for (auto _ : state) {
    TContext ctx;
    Init(ctx);
    // Set after Init, so that the form under test replaces whatever Init left there, and before
    // UpdateLarge, which does the hashing.
    ctx.Compress = compress;
    UpdateLarge(ctx, buf.data(), static_cast<int32_t>(buf.size()));
    Final(ctx, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(buf.size()));
}

// The algorithm lookup by name and the context allocation happen once, outside the loop, so only
// init, update and final are timed.
void LibcryptoDigest(benchmark::State& state, const char* name) {
  const auto& buf = Buffer();
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, name, nullptr),
                                                     EVP_MD_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  for (auto _ : state) {
    // Restarts the reused context, so each iteration hashes the buffer as a new message.
    EVP_DigestInit_ex(ctx.get(), md.get(), nullptr);
    EVP_DigestUpdate(ctx.get(), buf.data(), buf.size());
    EVP_DigestFinal_ex(ctx.get(), digest, &n);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(buf.size()));
}

// Each iteration is one call over the whole buffer from a starting value of 0, as in ZlibCrc. The
// 4,194,304 bytes fit the int32_t length.
void OurCrc(benchmark::State& state, uint32_t (*update)(uint32_t, const void*, int32_t)) {
  const auto& buf = Buffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(update(0, buf.data(), static_cast<int32_t>(buf.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(buf.size()));
}

void ZlibCrc(benchmark::State& state) {
  const auto& buf = Buffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(0, buf.data(), static_cast<uInt>(buf.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(buf.size()));
}

// Fills the FastSupported column for MD5, whose fast form is registered without a processor check.
bool Always() {
  return true;
}

// One row of the final table: our forms against the reference, with the target for the fast one.
struct TComparison {
  const char* Digest;
  const char* Reference;
  // 0.90 asks for at least 90% of the reference's rate, 4.0 for four times it.
  double Target;  // fast / reference
};
constexpr TComparison COMPARISONS[] = {
    {"SHA-256", "libcrypto", 0.90},
    {"SHA-1", "libcrypto", 0.90},
    {"MD5", "libcrypto", 0.95},
    {"CRC-32", "zlib", 4.0},
};

// Keeps the best rate of each benchmark (repetitions give several) while printing as usual.
class TRateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as mean and median are skipped, so only measured runs compete for the best
      // rate.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      // A new name starts at 0.0, so its first rate always replaces it.
      double& best = Rates[run.run_name.str()];
      best = std::max(best, it->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Rates;
};

std::string Name(const char* digest, const char* form) {
  return std::string(digest) + "/" + form;
}

void RegisterAll() {
  using benchmark::RegisterBenchmark;
  // Digest is the display name and table key, while EvpName is the spelling passed to
  // EVP_MD_fetch: "SHA-256" against "SHA256".
  struct TDigestRow {
    const char* Digest;
    void (*Run)(benchmark::State&, TDigestCompressFunc);
    TDigestCompressFunc Portable;
    TDigestCompressFunc Fast;
    bool (*FastSupported)();
    const char* EvpName;
  };
  static constexpr TDigestRow DIGESTS[] = {
      {"SHA-256",
       OurDigest<TSha256Context, Sha256Init, Sha256UpdateLarge, Sha256Final, SHA256_DIGEST_SIZE>,
       Sha256CompressPortable, Sha256CompressFast, Sha256FastSupported, "SHA256"},
      {"SHA-1", OurDigest<TSha1Context, Sha1Init, Sha1UpdateLarge, Sha1Final, SHA1_DIGEST_SIZE>,
       Sha1CompressPortable, Sha1CompressFast, Sha1FastSupported, "SHA1"},
      {"MD5", OurDigest<TMd5Context, Md5Init, Md5UpdateLarge, Md5Final, MD5_DIGEST_SIZE>,
       Md5CompressReference, Md5CompressFast, Always, "MD5"},
  };
  for (const TDigestRow& d : DIGESTS) {
    RegisterBenchmark(Name(d.Digest, "portable").c_str(), d.Run, d.Portable);
    // Registered only where the processor supports it; otherwise PrintRatios finds no rate and
    // shows the form as 0.
    if (d.FastSupported()) RegisterBenchmark(Name(d.Digest, "fast").c_str(), d.Run, d.Fast);
    RegisterBenchmark(Name(d.Digest, "libcrypto").c_str(), LibcryptoDigest, d.EvpName);
  }
  RegisterBenchmark("CRC-32/portable", OurCrc, Crc32UpdatePortable);
  if (Crc32FastSupported()) {
    // Appears in the normal benchmark output only, as PrintRatios looks up just "fast" and
    // "portable".
    RegisterBenchmark("CRC-32/clmul128", OurCrc, Crc32UpdateClmul128);
    RegisterBenchmark("CRC-32/fast", OurCrc, Crc32UpdateFast);
  }
  RegisterBenchmark("CRC-32/zlib", ZlibCrc);
}

void PrintRatios(const std::map<std::string, double>& rates) {
  // A benchmark that did not run, for example because a filter left it out, counts as 0.0.
  auto rate = [&](const std::string& name) {
    auto it = rates.find(name);
    return it == rates.end() ? 0.0 : it->second;
  };
  std::printf("\n%-8s %12s %12s %12s %9s %9s %8s\n", "digest", "fast MiB/s", "port MiB/s",
              "ref MiB/s", "fast/ref", "port/ref", "target");
  for (const TComparison& c : COMPARISONS) {
    double ref = rate(Name(c.Digest, c.Reference));
    double fast = rate(Name(c.Digest, "fast"));
    double portable = rate(Name(c.Digest, "portable"));
    // Without a reference rate there is nothing to divide by, so the row is dropped.
    if (ref <= 0.0) continue;
    constexpr double MIB = 1024.0 * 1024.0;
    // With fast at 1700 MiB/s and the reference at 2000, fast/ref is 0.85; against a target of
    // 0.90 the row ends in "(below)".
    std::printf("%-8s %12.0f %12.0f %12.0f %9.2f %9.2f %7.2f%s\n", c.Digest, fast / MIB,
                portable / MIB, ref / MIB, fast / ref, portable / ref, c.Target,
                fast / ref >= c.Target ? "" : " (below)");
  }
  std::printf("(ref: libcrypto EVP for the digests, zlib crc32 for CRC-32; fast %s)\n",
              Crc32FastSupported() ? "forms use this processor's extensions"
                                   : "CRC-32 form unavailable on this processor");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows from argv, so whatever remains is a mistake
  // and ends the program before anything is measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterAll();
  TRateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter.Rates);
  benchmark::Shutdown();
  return 0;
}
