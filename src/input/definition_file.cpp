#include "input/definition_file.hpp"

#include <optional>
#include <utility>

#include "base/numbers.hpp"
#include "base/reference_names.hpp"
#include "input/text_input.hpp"

namespace halvecote {

std::string ResolveReferenceName(const ReferenceVersions& references, std::string_view desired) {
  if (std::string ReferenceVersions::*const field = FindReferenceField(desired)) {
    return references.*field;
  }
  return std::string(desired);
}

bool DefinitionRowReader::Next(DefinitionRow& row) {
  if (!tokens_.Next(row.tokens[0])) {
    return false;
  }
  row.line = tokens_.line();
  row.count = 1;
  while (row.count < row.tokens.size() && tokens_.Next(row.tokens[row.count])) {
    ++row.count;
  }
  // A group cut short by a failing read is no group.
  return !tokens_.failed();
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
