#include "input/reference_file.hpp"

#include <array>
#include <utility>

#include "input/text_input.hpp"

namespace halvecote {

namespace {

constexpr std::array<std::pair<std::string_view, std::string ReferenceVersions::*>, 3>
    kReferenceKeys{{
        {"EngineVersion", &ReferenceVersions::EngineVer},
        {"PlatformVersion", &ReferenceVersions::ProductVer},
        {"Version", &ReferenceVersions::SignatureVer},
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
      if (target == &ReferenceVersions::EngineVer) {
        references.NISEngineVer = value;
      }
    }
    return true;
  }
  return false;
}

void ComplianceCheck::LoadReferenceVersions() {
  ByteSource in = ByteSource::OpenFile(reference_path);
  if (!in.is_open()) {
    Message("Error Reading Brenmoor.cfg");
    return;
  }
  LoadReferenceVersions(in);
}

void ComplianceCheck::LoadReferenceVersions(ByteSource& in) {
  TokenReader tokens(in);
  std::string key;
  std::string value;
  while (tokens.Next(key)) {
    if (!tokens.Next(value)) {
      if (!in.failed()) {
        Message("Missing Value: ", key);
      }
      break;
    }
    if (!ApplyReferencePair(references, key, value)) {
      Message("Invalid Attribute Name: ", key);
    }
  }
  if (in.failed()) {
    Message("Error Reading Brenmoor.cfg");
  }
}

}  // namespace halvecote
