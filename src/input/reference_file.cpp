#include "input/reference_file.hpp"

#include <array>
#include <utility>

#include "input/text_input.hpp"

namespace halvecote {

namespace {

constexpr std::array<std::pair<std::string_view, std::string ReferenceVersions::*>, 3>
    kReferenceKeys{{
        {"EngineVersion", &ReferenceVersions::engine_ver},
        {"PlatformVersion", &ReferenceVersions::product_ver},
        {"Version", &ReferenceVersions::signature_ver},
    }};

}  // namespace

bool ApplyReferencePair(ReferenceVersions& references, std::string_view key,
                        const std::string& value) {
  for (const auto& [name, target] : kReferenceKeys) {
    if (name != key) {
      continue;
    }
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
