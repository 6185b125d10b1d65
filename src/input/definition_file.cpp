#include "input/definition_file.hpp"

#include <array>
#include <optional>
#include <utility>

#include "base/numbers.hpp"
#include "input/text_input.hpp"

namespace halvecote {

namespace {

constexpr std::array<std::pair<std::string_view, std::string ReferenceVersions::*>, 4>
    kReferenceNames{{
        {"EngineVer", &ReferenceVersions::engine_ver},
        {"ProductVer", &ReferenceVersions::product_ver},
        {"SignatureVer", &ReferenceVersions::signature_ver},
        {"NISEngineVer", &ReferenceVersions::nis_engine_ver},
    }};

}  // namespace

std::string ResolveReferenceName(const ReferenceVersions& references, std::string_view desired) {
  for (const auto& [name, version] : kReferenceNames) {
    if (name == desired) {
      return references.*version;
    }
  }
  return std::string(desired);
}

bool LoadDefinitions(ByteSource& in, const ReferenceVersions& references, AttributeTable& table,
                     MessageLog& messages) {
  TokenReader tokens(in);
  std::string name;
  std::string type;
  std::string desired;
  std::string flag;
  while (tokens.Next(name)) {
    if (table.full()) {
      messages.WriteLine("Too Many Records: ", name);
      break;
    }
    if (!tokens.Next(type) || !tokens.Next(desired) || !tokens.Next(flag)) {
      if (!in.failed()) {
        messages.WriteLine("Incomplete Record: ", name);
      }
      break;
    }
    AttributeRecord record;
    const std::optional<ValueType> value_type = ParseValueType(type);
    if (!value_type) {
      messages.WriteLine("Unsupported Type");
    }
    record.type = value_type.value_or(ValueType::kInt);
    record.name = name;
    record.desired =
        record.type == ValueType::kVer ? ResolveReferenceName(references, desired) : desired;
    record.ignore = AtoiSaturating(flag) != 0;
    table.Add(std::move(record));
  }
  return !in.failed();
}

}  // namespace halvecote
