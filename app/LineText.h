// The text of one file's result line: its columns and digests, and the log entries of what
// could not be read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FoundFiles.h"
#include "LogItems.h"
#include "Params.h"
#include "base/SimpleLogger.h"
#include "hash/HashCommon.h"

// The items of one line that failed, one bit per TLogItemKind. The log takes them in kind order,
// which is the order a line computes its pieces in.
using TFailedItems = uint8_t;

// Collects a line's failures as data, so that a line built on a worker is logged by the thread
// that writes it.

class TLineLog {
 public:
  void Fail(TLogItemKind kind) { failed_ = TFailedItems(failed_ | (1U << kind)); }
  void Refuse(TDigestRefusal refusal) {
    if (refusal != drNone) refusal_ = refusal;
  }
  TFailedItems Failed() const { return failed_; }
  TDigestRefusal Refusal() const { return refusal_; }

 private:
  TFailedItems failed_ = 0;
  TDigestRefusal refusal_ = drNone;
};

// One digest of one file as its column shows it: the upper-case hex text, or a failure that
// the column shows as hyphens.
struct TDigestValue {
  std::string Hex;
  bool Ok = false;
  TDigestRefusal Refusal = drNone;
};
// By digest kind (TDigestKind).
using TDigestValues = std::array<TDigestValue, DIGEST_KIND_COUNT>;

// The digest columns that d asks for (their TColumnId), in column order.
std::vector<size_t> AskedDigestColumns(const TDisplayParams& d);
// The digests of one file that params asks for, all from one open and one read of the file.
// Errors that are conditions of the process (EOutOfDescriptors, std::bad_alloc) pass to the
// caller.
TDigestValues ComputeDigests(const TFileExtInfo& info, const TDisplayParams& params);
// The line of one file from its record and its digests (those asked, at their columns), with
// its failures in log.
void BuildFileInfoLine(std::string& line, const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                       const TDisplayParams& params, const TDigestValues& digests, TLineLog& log);
// One log entry per failed item, in item order: its context, and in the entry's tag the file name
// (TagText) and, for a digest, the refusal (TagID). The error report words the entry (LogItems.h).
void LogFailedItems(TZKSimpleLogger* logger, TFailedItems failed, std::string_view name,
                    TDigestRefusal refusal = drNone);

std::string GetFileInfoLine(const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                            const TDisplayParams& params, bool& hasError, TZKSimpleLogger* logger);
// GetFileInfoLine appended to line, so that one buffer can serve every line.
void AppendFileInfoLine(std::string& line, const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                        const TDisplayParams& params, bool& hasError, TZKSimpleLogger* logger);
// Whether the name's extension (without the dot, in any letter case) is upperExt.
bool ExtensionIs(std::string_view fileName, std::string_view upperExt);
bool IsShellScript(std::string_view fileName);
bool IsSharedObject(std::string_view fileName);
