/*
 * Reads whitespace-separated tokens in fours and turns whole groups into table rows until the
 * table is full. NextName opens a group, Next completes it, and LoadDefinitions drives both
 * through one reader and one reused row, so the reading past the table's limit goes on from where
 * the loading stopped. Problems in the text become messages; only a failed read or a passed limit
 * makes the result false.
 */
#include "input/definition_file.hpp"

#include <optional>
#include <utility>

#include "base/numbers.hpp"
#include "base/reference_names.hpp"

namespace halvecote {

std::string ResolveReferenceName(const ReferenceVersions& references, std::string_view desired) {
  if (std::string ReferenceVersions::*const field = FindReferenceField(desired)) {
    return references.*field;
  }
  return std::string(desired);
}

bool DefinitionRowReader::NextName(DefinitionRow& row) {
  if (!tokens_.Next(row.tokens[0])) {
    return false;
  }
  row.line = tokens_.line();
  row.count = 1;
  return true;
}

bool DefinitionRowReader::Next(DefinitionRow& row) {
  if (!NextName(row)) {
    return false;
  }
  while (row.count < row.tokens.size() && tokens_.Next(row.tokens[row.count])) {
    ++row.count;
  }
  return true;
}

bool LoadDefinitions(ByteSource& in, const ReferenceVersions& references, AttributeTable& table,
                     MessageLog& messages, const DefinitionRowSeen& seen, PastLimit past_limit,
                     const ReadLimits& limits, PassedLimit* passed) {
  DefinitionRowReader rows(in, limits);
  DefinitionRow row;
  // Fullness is tested first, so the group past the limit is still unread when the loop ends.
  while (!table.full() && rows.Next(row)) {
    if (row.count < row.tokens.size()) {
      // A group cut short by a failing read, or by a limit, is no incomplete record: the file
      // is not read.
      if (!rows.failed() && rows.passed() == PassedLimit::kNone) {
        messages.WriteLine("Incomplete Record: ", row.tokens[0]);
        if (seen) {
          seen(row, nullptr, -1);
        }
      }
      // The table still has room here, so neither branch below reads on.
      break;
    }
    AttributeRecord record;
    const std::optional<ValueType> value_type = ParseValueType(row.tokens[1]);
    if (!value_type) {
      messages.WriteLine("Unsupported Type");
    }
    record.type = value_type.value_or(ValueType::kInt);
    record.unsupported_type = !value_type;
    record.name = std::move(row.tokens[0]);
    record.desired = record.type == ValueType::kVer
                         ? ResolveReferenceName(references, row.tokens[2])
                         : std::move(row.tokens[2]);
    // As with atoi, "2" ignores the row, while "0" or "yes" gives 0 and does not.
    record.ignore = AtoiSaturating(row.tokens[3]) != 0;
    // The dereference relies on the loop's fullness test, which leaves room for this row.
    const int earlier = *table.AddFindingEarlier(std::move(record));
    if (seen) {
      seen(row, &table[table.size() - 1], earlier);
    }
  }
  // Past the last row a check reads only the next name, for the message: however long the
  // rest of the file, it reads no more of it.
  if (past_limit == PastLimit::kFirstName) {
    if (table.full() && rows.NextName(row)) {
      messages.WriteLine("Too Many Records: ", row.tokens[0]);
      if (seen) {
        seen(row, nullptr, -1);
      }
    }
  } else {
    // Nothing is added here, so the table stays full and Next alone ends the loop.
    for (bool first = true; table.full() && rows.Next(row); first = false) {
      if (first) {
        messages.WriteLine("Too Many Records: ", row.tokens[0]);
      }
      if (seen) {
        seen(row, nullptr, -1);
      }
    }
  }
  if (passed != nullptr) {
    *passed = rows.passed();
  }
  return !rows.failed() && rows.passed() == PassedLimit::kNone;
}

}  // namespace halvecote
