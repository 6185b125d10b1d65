// The reference versions, each once: the field of ReferenceVersions it fills, what a VER row's
// desired text and the JSON report call it, the key of the reference version file that gives
// it, and the command-line argument that gives it, in the order the arguments after the status
// file come. The reader of the file, the rows, the problems of the policy and the usage line
// all speak of the reference versions through this table.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/attribute.hpp"

namespace halvecote {

struct ReferenceField {
  std::string ReferenceVersions::*field;
  std::string_view name;      // in VER rows and reports: "EngineVer"
  std::string_view key;       // in the reference version file: "EngineVersion"
  std::string_view argument;  // on the command line, as the usage line names it: "ENGINE"
  // Filled by the key of an earlier field, together with it: whenever the key fills that
  // field, it fills this one too, whatever this one held, and never on its own. The second
  // engine runs the first engine's version unless the command line says otherwise.
  bool alongside = false;
};

inline constexpr std::array<ReferenceField, 4> kReferenceFields{{
    {&ReferenceVersions::engine_ver, "EngineVer", "EngineVersion", "ENGINE"},
    {&ReferenceVersions::product_ver, "ProductVer", "PlatformVersion", "PRODUCT"},
    {&ReferenceVersions::signature_ver, "SignatureVer", "Version", "SIGNATURE"},
    {&ReferenceVersions::nis_engine_ver, "NISEngineVer", "EngineVersion", "NIS-ENGINE", true},
}};

// The field that a name stands for, compared exactly; nullptr when it names none.
constexpr std::string ReferenceVersions::*FindReferenceField(std::string_view name) {
  for (const ReferenceField& reference : kReferenceFields) {
    if (reference.name == name) {
      return reference.field;
    }
  }
  return nullptr;
}

// The name of a field; every field has one.
constexpr std::string_view ReferenceName(std::string ReferenceVersions::*field) {
  for (const ReferenceField& reference : kReferenceFields) {
    if (reference.field == field) {
      return reference.name;
    }
  }
  return {};
}

// The field that a key of the reference version file fills first, compared exactly; nullptr
// for a key that is none of the file's.
constexpr const ReferenceField* FindReferenceKey(std::string_view key) {
  for (const ReferenceField& reference : kReferenceFields) {
    if (!reference.alongside && reference.key == key) {
      return &reference;
    }
  }
  return nullptr;
}

}  // namespace halvecote
