#include "input/definition_file.hpp"

#include <array>
#include <fstream>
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
  std::ifstream in = OpenInputFile(definition_path);
  if (!in) {
    messages_ << "Error Reading Vantorel.cfg\n";
    definitions_unreadable_ = true;
    return;
  }
  LoadDefinitions(in);
}

void ComplianceCheck::LoadDefinitions(std::istream& in) {
  TokenReader tokens(in);
  std::string name;
  std::string type;
  std::string desired;
  std::string flag;
  while (tokens.Next(name)) {
    if (loaded_ == MaxAttributes) {
      messages_ << "Too Many Records: " << name << '\n';
      break;
    }
    if (!tokens.Next(type) || !tokens.Next(desired) || !tokens.Next(flag)) {
      if (in.bad()) {
        break;
      }
      messages_ << "Incomplete Record: " << name << '\n';
      break;
    }
    AttributeRecord& record = records[loaded_];
    record.ignore = AtoiSaturating(flag);
    record.index = loaded_;
    record.name = name;
    record.desired = desired;
    const std::optional<ValueType> value_type = ParseValueType(type);
    if (!value_type) {
      messages_ << "Unsupported Type\n";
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
  if (in.bad()) {
    messages_ << "Error Reading Vantorel.cfg\n";
    definitions_unreadable_ = true;
    records = {};
    loaded_ = 0;
    name_table_.fill(-1);
  }
}

}  // namespace halvecote
