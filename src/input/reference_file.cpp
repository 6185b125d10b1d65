#include "input/reference_file.hpp"

#include <utility>

#include "base/reference_names.hpp"

namespace halvecote {

bool ApplyReferencePair(ReferenceVersions& references, std::string_view key,
                        const std::string& value) {
  const ReferenceField* const first = FindReferenceKey(key);
  if (first == nullptr) {
    return false;
  }
  if ((references.*first->field).empty()) {
    // Whatever the command line gave for a field filled alongside gives way to the key.
    for (const ReferenceField& reference : kReferenceFields) {
      if (reference.key == key) {
        references.*reference.field = value;
      }
    }
  }
  return true;
}

bool ReferencePairReader::Next(ReferencePair& pair) {
  if (!tokens_.Next(pair.key)) {
    return false;
  }
  pair.line = tokens_.line();
  pair.has_value = tokens_.Next(pair.value);
  return true;
}

bool LoadReferenceVersions(ByteSource& in, ReferenceVersions& references, MessageLog& messages,
                           const ReferencePairSeen& seen, const ReadLimits& limits,
                           PassedLimit* passed) {
  // Pairs apply to a copy, so a file that breaks off part way changes nothing.
  ReferenceVersions read = references;
  ReferencePairReader pairs(in, limits);
  ReferencePair pair;
  while (pairs.Next(pair)) {
    if (!pair.has_value) {
      // A value cut short by a failing read, or by a limit, is no missing one: the file is not
      // read.
      if (!pairs.failed() && pairs.passed() == PassedLimit::kNone) {
        messages.WriteLine("Missing Value: ", pair.key);
        if (seen) {
          seen(pair, false);
        }
      }
      break;
    }
    const bool applied = ApplyReferencePair(read, pair.key, pair.value);
    if (!applied) {
      messages.WriteLine("Invalid Attribute Name: ", pair.key);
    }
    if (seen) {
      seen(pair, applied);
    }
  }
  if (passed != nullptr) {
    *passed = pairs.passed();
  }
  if (pairs.failed() || pairs.passed() != PassedLimit::kNone) {
    return false;
  }
  references = std::move(read);
  return true;
}

}  // namespace halvecote
