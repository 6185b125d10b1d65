#include "input/definition_file.hpp"

#include <array>
#include <utility>

#include "input/text_input.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

namespace {

constexpr std::array<std::pair<std::string_view, ValueType>, 4> kTypeKeywords{{
    {"INT", ValueType::INT},
    {"D_T", ValueType::D_T},
    {"STR", ValueType::STR},
    {"VER", ValueType::VER},
}};

constexpr std::array<std::pair<std::string_view, std::string ReferenceVersions::*>, 4>
    kReferenceNames{{
        {"EngineVer", &ReferenceVersions::EngineVer},
        {"ProductVer", &ReferenceVersions::ProductVer},
        {"SignatureVer", &ReferenceVersions::SignatureVer},
        {"NISEngineVer", &ReferenceVersions::NISEngineVer},
    }};

}  // namespace

std::optional<ValueType> ParseValueType(std::string_view keyword) {
  for (const auto& [text, type] : kTypeKeywords) {
    if (text == keyword) {
      return type;
    }
  }
  return std::nullopt;
}

std::string ResolveReferenceName(const ReferenceVersions& references, std::string_view desired) {
  for (const auto& [name, version] : kReferenceNames) {
    if (name == desired) {
      return references.*version;
    }
  }
  return std::string(desired);
}

void ComplianceCheck::LoadDefinitions() {
  ByteSource in = ByteSource::OpenFile(definition_path);
  if (!in.is_open()) {
    Message("Error Reading Vantorel.cfg");
    definitions_unreadable_ = true;
    return;
  }
  LoadDefinitions(in);
}

void ComplianceCheck::LoadDefinitions(ByteSource& in) {
  TokenReader tokens(in);
  std::string name;
  std::string type;
  std::string desired;
  std::string flag;
  while (tokens.Next(name)) {
    if (loaded_ == MaxAttributes) {
      Message("Too Many Records: ", name);
      break;
    }
    if (!tokens.Next(type) || !tokens.Next(desired) || !tokens.Next(flag)) {
      if (in.failed()) {
        break;
      }
      Message("Incomplete Record: ", name);
      break;
    }
    AttributeRecord& record = records[loaded_];
    record.ignore = AtoiSaturating(flag);
    record.index = loaded_;
    record.name = name;
    record.desired = desired;
    const std::optional<ValueType> value_type = ParseValueType(type);
    if (!value_type) {
      Message("Unsupported Type");
    }
    record.type = value_type.value_or(ValueType::INT);
    if (record.type == ValueType::VER) {
      record.desired = ResolveReferenceName(references, desired);
    }
    IndexName(loaded_);
    ++loaded_;
  }
  // A file that breaks off while being read (a folder in its place, say) leaves no table
  // worth checking: report it as unreadable rather than pass the rows that happened to load.
  if (in.failed()) {
    Message("Error Reading Vantorel.cfg");
    definitions_unreadable_ = true;
    records = {};
    loaded_ = 0;
    name_table_.fill(-1);
  }
}

}  // namespace halvecote
