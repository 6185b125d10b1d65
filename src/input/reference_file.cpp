#include "input/reference_file.hpp"

#include <utility>

#include "input/text_input.hpp"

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
  // A pair cut short by a failing read is no pair.
  return !tokens_.failed();
}

bool LoadReferenceVersions(ByteSource& in, ReferenceVersions& references, MessageLog& messages) {
  // Pairs apply to a copy, so a file that breaks off part way changes nothing.
  ReferenceVersions read = references;
  TokenReader tokens(in);
  std::string key;
  std::string value;
  while (tokens.Next(key)) {
    if (!tokens.Next(value)) {
      if (!in.failed()) {
        messages.WriteLine("Missing Value: ", key);
      }
      break;
    }
    if (!ApplyReferencePair(read, key, value)) {
      messages.WriteLine("Invalid Attribute Name: ", key);
    }
  }
  if (in.failed()) {
    return false;
  }
  references = std::move(read);
  return true;
}

}  // namespace halvecote
