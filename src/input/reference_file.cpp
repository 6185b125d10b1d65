#include "input/reference_file.hpp"

#include <utility>

namespace halvecote {

bool ApplyReferencePair(ReferenceVersions& references, std::string_view key,
                        const std::string& value) {
  for (const ReferenceKey& known : kReferenceKeys) {
    if (known.key != key) {
      continue;
    }
    std::string& reference = references.*known.field;
    if (reference.empty()) {
      reference = value;
      // The engine version serves both engines; whatever the command line gave for the
      // second one gives way to it.
      if (known.field == &ReferenceVersions::engine_ver) {
        references.nis_engine_ver = value;
      }
    }
    return true;
  }
  return false;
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
                           const ReferencePairSeen& seen) {
  // Pairs apply to a copy, so a file that breaks off part way changes nothing.
  ReferenceVersions read = references;
  ReferencePairReader pairs(in);
  ReferencePair pair;
  while (pairs.Next(pair)) {
    if (!pair.has_value) {
      // A value cut short by a failing read is no missing one: the file is not read.
      if (!pairs.failed()) {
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
  if (pairs.failed()) {
    return false;
  }
  references = std::move(read);
  return true;
}

}  // namespace halvecote
