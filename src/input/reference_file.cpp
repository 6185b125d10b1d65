#include "input/reference_file.hpp"

#include <array>
#include <utility>

#include "input/text_input.hpp"

namespace halvecote {

namespace {

// The references that kReferenceKeys fill, in its order.
constexpr std::array<std::string ReferenceVersions::*, kReferenceKeys.size()> kReferenceTargets{
    &ReferenceVersions::engine_ver,
    &ReferenceVersions::product_ver,
    &ReferenceVersions::signature_ver,
};

}  // namespace

bool ApplyReferencePair(ReferenceVersions& references, std::string_view key,
                        const std::string& value) {
  for (std::size_t i = 0; i < kReferenceKeys.size(); ++i) {
    if (kReferenceKeys[i].key != key) {
      continue;
    }
    std::string ReferenceVersions::*const target = kReferenceTargets[i];
    std::string& reference = references.*target;
    if (reference.empty()) {
      reference = value;
      // The engine version serves both engines; whatever the command line gave for the
      // second one gives way to it.
      if (target == &ReferenceVersions::engine_ver) {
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
