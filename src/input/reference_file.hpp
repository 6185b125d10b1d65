// The reference version file: the current engine, platform and signature versions that VER
// rows name.
//
// Accepted layout:
//   1. UTF-8 text, with an optional byte order mark that is skipped (any other start is
//      already data), or UTF-16 text after its byte order mark, read as if converted to UTF-8
//      (see BlockInput).
//   2. Whitespace-separated tokens in pairs, line breaks meaning nothing: key, value.
//   3. Keys, compared exactly, as kReferenceFields gives them: "EngineVersion" (fills
//      EngineVer and, with it, NISEngineVer), "PlatformVersion" (ProductVer), "Version"
//      (SignatureVer). A key fills its reference only while that is empty, so the command
//      line and a key's first occurrence win.
//   4. Any other key prints "Invalid Attribute Name: <key>"; a last key without a value
//      prints "Missing Value: <key>" and is not applied.
//   5. A token may be as long as the limits' longest piece, and the file as large as their
//      largest file (ReadLimits); past either the file is not read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
#include "input/message_log.hpp"
#include "input/text_input.hpp"
#include "platform/byte_source.hpp"

namespace halvecote {

// Applies one key/value pair to the references (by kReferenceFields); false when the key is
// not one of the three.
bool ApplyReferencePair(ReferenceVersions& references, std::string_view key,
                        const std::string& value);

// The pairs of the layout above, one at a time, each with the line its key stands on.
// LoadReferenceVersions applies them, and tells its caller of each as written, so the two read a
// file alike. Only a last key may lack its value: the input ended, or reading failed
// (failed()) or went past a limit (passed()) before the value was whole. The pairs read whole
// before that are given as they are.
struct ReferencePair {
  std::string key;
  std::string value;
  bool has_value = false;
  std::size_t line = 0;
};
class ReferencePairReader {
 public:
  explicit ReferencePairReader(ByteSource& in, const ReadLimits& limits = {})
      : tokens_(in, limits) {}

  // The next pair, or false at the end of the input or where reading failed.
  bool Next(ReferencePair& pair);
  bool failed() const { return tokens_.failed(); }
  PassedLimit passed() const { return tokens_.passed(); }

 private:
  TokenReader tokens_;
};

// Told of each pair as it is read, whether it was applied (its key is one of the three); a
// last key without a value comes unapplied. The policy's problems are found in the pairs a
// check reads this way, rather than by reading the file again.
using ReferencePairSeen = std::function<void(const ReferencePair& pair, bool applied)>;

// Reads the pairs of `in` into `references` and writes the messages above to `messages`,
// telling `seen` of each. False when reading failed part way or went past a limit, which
// `passed` (when given) then names; `references` then holds what it held before.
bool LoadReferenceVersions(ByteSource& in, ReferenceVersions& references, MessageLog& messages,
                           const ReferencePairSeen& seen = {}, const ReadLimits& limits = {},
                           PassedLimit* passed = nullptr);

}  // namespace halvecote
