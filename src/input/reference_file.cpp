#include "input/reference_file.hpp"

#include <array>
#include <fstream>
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
  std::ifstream in = OpenInputFile(reference_path);
  if (!in) {
    messages_ << "Error Reading Brenmoor.cfg\n";
    return;
  }
  LoadReferenceVersions(in);
}

void ComplianceCheck::LoadReferenceVersions(std::istream& in) {
  TokenReader tokens(in);
  std::string key;
  std::string value;
  while (tokens.Next(key)) {
    if (!tokens.Next(value)) {
      if (!in.bad()) {
        messages_ << "Missing Value: " << key << '\n';
      }
      break;
    }
    if (!ApplyReferencePair(references, key, value)) {
      messages_ << "Invalid Attribute Name: " << key << '\n';
    }
  }
  if (in.bad()) {
    messages_ << "Error Reading Brenmoor.cfg\n";
  }
}

}  // namespace halvecote
