// The names of the reference versions, each with the field of ReferenceVersions it stands for:
// what a VER row's desired text names, what the JSON report calls them, and, in this order, the
// versions that the command line's arguments after the status file give.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/attribute.hpp"

namespace halvecote {

struct ReferenceField {
  std::string_view name;
  std::string ReferenceVersions::*field;
};

inline constexpr std::array<ReferenceField, 4> kReferenceFields{{
    {"EngineVer", &ReferenceVersions::engine_ver},
    {"ProductVer", &ReferenceVersions::product_ver},
    {"SignatureVer", &ReferenceVersions::signature_ver},
    {"NISEngineVer", &ReferenceVersions::nis_engine_ver},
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

}  // namespace halvecote
