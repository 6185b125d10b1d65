// The definition file: which attributes to check, how, and against what.
//
// Accepted layout:
//   1. UTF-8 text, with an optional byte order mark that is skipped, or UTF-16 text after its
//      byte order mark, read as if converted to UTF-8 (see BlockInput).
//   2. Whitespace-separated tokens in groups of four, one group per row, line breaks
//      meaning nothing: name, type keyword (INT, STR, D_T, VER), desired value, ignore flag.
//   3. The flag is read like atoi (saturating); non-zero ignores the row.
//   4. A VER row's desired value names a reference version ("EngineVer", "ProductVer",
//      "SignatureVer", "NISEngineVer") and is replaced by it; any other text is kept as a
//      literal version.
// Rows fill the table in file order. An unknown type keyword prints "Unsupported Type" and
// leaves an INT row, marked as such. A 64th group prints "Too Many Records: <name>" and ends the
// reading; a last group of fewer than four tokens prints "Incomplete Record: <first token>" and is
// dropped. A token may be as long as the limits' longest piece, and the file as large as their
// largest file (ReadLimits); past either the file is not read.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
#include "base/attribute_table.hpp"
#include "input/message_log.hpp"
#include "input/text_input.hpp"
#include "platform/byte_source.hpp"

namespace halvecote {

// The reference version that a VER row's desired text names (see kReferenceFields), or the
// text itself when it names none.
std::string ResolveReferenceName(const ReferenceVersions& references, std::string_view desired);

// The groups of four tokens of the layout above, one at a time, each with the line its name
// stands on. LoadDefinitions makes its rows of them and tells its caller of them as written, so
// the policy's problems are found in the reading a check makes; the table's limit is the caller's.
// Only a last group may have fewer than four tokens: the input ended, or reading failed (failed())
// part way through it, or went past a limit (passed()). The groups read whole before that are
// given as they are.
struct DefinitionRow {
  std::array<std::string, 4> tokens;  // name, type keyword, desired value, ignore flag
  std::size_t count = 0;              // tokens found: 4 but for a last group
  std::size_t line = 0;
};
class DefinitionRowReader {
 public:
  explicit DefinitionRowReader(ByteSource& in, const ReadLimits& limits = {})
      : tokens_(in, limits) {}

  // The next group, or false at the end of the input or where reading failed.
  bool Next(DefinitionRow& row);
  // The next group's name alone (count 1), for a caller that reads no further: the rest of
  // the file stays unread.
  bool NextName(DefinitionRow& row);
  bool failed() const { return tokens_.failed(); }
  PassedLimit passed() const { return tokens_.passed(); }

 private:
  TokenReader tokens_;
};

// Told of each group as it is read: a whole group once its row is loaded, with the row
// (`loaded`, which has taken over the group's name and, but for a VER row, its desired text)
// and the position of the row loaded before under the same name (the table's own lookup; -1
// for none); a last incomplete group; then the first group past the table's limit (its name
// alone when the reading ends there) and, for a reading to the end, every group after it.
// These last come whole, with no row (nullptr) and -1.
using DefinitionRowSeen =
    std::function<void(const DefinitionRow& row, const AttributeRecord* loaded, int earlier)>;

// How much of a file past the table's limit LoadDefinitions reads: a check reads the next
// name alone, for the message; the policy's problems read to the end to count the rows.
enum class PastLimit { kFirstName, kToTheEnd };

// Reads the rows of `in` into `table`, resolving VER rows against `references`, and writes
// the messages above to `messages`, telling `seen` of each group. False when reading failed
// part way or went past a limit, which `passed` (when given) then names: what was loaded then
// is no table to check, and the caller discards it and the messages.
bool LoadDefinitions(ByteSource& in, const ReferenceVersions& references, AttributeTable& table,
                     MessageLog& messages, const DefinitionRowSeen& seen = {},
                     PastLimit past_limit = PastLimit::kFirstName, const ReadLimits& limits = {},
                     PassedLimit* passed = nullptr);

}  // namespace halvecote
