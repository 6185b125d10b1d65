#include "lint/definition_lint.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/numbers.hpp"
#include "base/reference_names.hpp"
#include "check/file_names.hpp"
#include "input/definition_file.hpp"
#include "input/reference_file.hpp"
#include "rules/date_window.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

namespace {

constexpr std::size_t kDefinitionFile = 0;
constexpr std::size_t kReferenceFile = 1;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Whether `text` lies within two edits (a character added, removed or changed, whatever its
// case) of `name`: a slip of the keyboard rather than another word.
bool WithinTwoEdits(std::string_view text, std::string_view name) {
  constexpr std::size_t kMaxEdits = 2;
  const std::size_t longer = std::max(text.size(), name.size());
  if (longer - std::min(text.size(), name.size()) > kMaxEdits) {
    return false;
  }
  std::vector<std::size_t> previous(name.size() + 1);
  std::vector<std::size_t> current(name.size() + 1);
  for (std::size_t j = 0; j <= name.size(); ++j) {
    previous[j] = j;
  }
  for (std::size_t i = 1; i <= text.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= name.size(); ++j) {
      const std::size_t change = Lower(text[i - 1]) == Lower(name[j - 1]) ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + change});
    }
    std::swap(previous, current);
  }
  return previous[name.size()] <= kMaxEdits;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text).append("'");
  return quoted;
}

// The lint of one definition file, row by row.
class DefinitionLinter {
 public:
  DefinitionLinter(const ReferenceVersions& references, const TimeZone& zone, std::int64_t now,
                   std::vector<LintProblem>& problems)
      : references_(references), zone_(zone), now_(now), problems_(problems) {}

  bool Read(ByteSource& in) {
    DefinitionRowReader reader(in);
    DefinitionRow row;
    std::size_t rows = 0;
    std::optional<LintProblem> past_limit;
    std::size_t rows_after_limit = 0;
    while (reader.Next(row)) {
      if (rows == kMaxAttributes) {
        if (past_limit) {
          ++rows_after_limit;
        } else {
          past_limit = Problem(row, ProblemKind::kTooManyRows, "");
        }
        continue;
      }
      ++rows;
      if (row.count < row.tokens.size()) {
        Add(row, ProblemKind::kIncompleteRow,
            "the last row has only " + std::to_string(row.count) +
                " of its four parts (name, type, desired value, ignore flag): it is dropped");
        continue;
      }
      LintRow(row);
    }
    if (reader.failed()) {
      return false;
    }
    if (past_limit) {
      past_limit->problem = "row " + std::to_string(kMaxAttributes + 1) + " is past the " +
                            std::to_string(kMaxAttributes) + " rows a check reads: it";
      past_limit->problem += rows_after_limit == 0
                                 ? " is not read"
                                 : " and the " + std::to_string(rows_after_limit) +
                                       (rows_after_limit == 1 ? " row" : " rows") +
                                       " after it are not read";
      problems_.push_back(std::move(*past_limit));
    }
    return true;
  }

 private:
  static LintProblem Problem(const DefinitionRow& row, ProblemKind kind, std::string problem) {
    return {std::string(kDefinitionFileName), row.line, row.tokens[0], std::move(problem), kind};
  }
  void Add(const DefinitionRow& row, ProblemKind kind, std::string problem) {
    problems_.push_back(Problem(row, kind, std::move(problem)));
  }

  void LintRow(const DefinitionRow& row) {
    const std::string& name = row.tokens[0];
    const std::string& keyword = row.tokens[1];
    const std::string& desired = row.tokens[2];
    const std::string& flag = row.tokens[3];
    const std::optional<ValueType> type = ParseValueType(keyword);
    if (!type) {
      LintTypeKeyword(row, keyword);
    }
    switch (type.value_or(ValueType::kInt)) {
      case ValueType::kInt:
        if (std::optional<std::string> problem = IntegerDesiredProblem(desired)) {
          Add(row, ProblemKind::kNumber, std::move(*problem));
        }
        break;
      case ValueType::kDt:
        LintDays(row, desired);
        break;
      case ValueType::kStr:
        break;
      case ValueType::kVer:
        LintVersion(row, desired);
        break;
    }
    if (flag != "0" && flag != "1") {
      const std::int32_t read = AtoiSaturating(flag);
      Add(row, ProblemKind::kIgnoreFlag,
          Quoted(flag) + " is no ignore flag (0 or 1): it reads as " + std::to_string(read) +
              (read != 0 ? ", so the row is ignored" : ", so the row is checked"));
    }
    const auto [first, added] = first_lines_.try_emplace(name, row.line);
    if (!added) {
      Add(row, ProblemKind::kDuplicateName,
          "defined again (first on line " + std::to_string(first->second) +
              "): status lines fill only the first row, so this one never has a value" +
              (AtoiSaturating(flag) != 0 ? "" : " and fails every check"));
    }
  }

  void LintDays(const DefinitionRow& row, const std::string& days) {
    std::optional<std::string> problem = WholeNumberProblem(days);
    const std::optional<std::int32_t> read = ToInt(days);
    if (problem) {
      Add(row, ProblemKind::kNumber, std::move(*problem));
    }
    if (!read) {
      return;
    }
    // Days read from the front of a longer text may reach beyond the local times too; the
    // number as read says which.
    if (std::optional<std::string> local =
            DaysProblem(problem ? std::to_string(*read) : days, now_, zone_)) {
      Add(row, ProblemKind::kNoLocalTime, std::move(*local));
    }
  }

  void LintTypeKeyword(const DefinitionRow& row, std::string_view keyword) {
    std::string problem = Quoted(keyword) + " is no type keyword";
    for (const auto& [known, type] : kValueTypeKeywords) {
      if (EqualIgnoringCase(keyword, known)) {
        problem.append(": only its case differs from ").append(known);
        Add(row, ProblemKind::kTypeKeyword, problem.append("; the row is checked as INT"));
        return;
      }
    }
    Add(row, ProblemKind::kTypeKeyword,
        problem.append(" (INT, D_T, STR or VER): the row is checked as INT"));
  }

  void LintVersion(const DefinitionRow& row, std::string_view desired) {
    if (std::string ReferenceVersions::*const field = FindReferenceField(desired)) {
      if ((references_.*field).empty()) {
        std::string problem = Quoted(desired);
        problem.append(" names a reference version that neither ").append(kReferenceFileName);
        problem.append(
            " nor the arguments give: the row is compared with version 0, so no "
            "version fails it");
        Add(row, ProblemKind::kEmptyReference, std::move(problem));
      }
      return;
    }
    if (!VersionDesiredProblem(desired)) {
      return;
    }
    const std::string as_read =
        "the rule compares it as the literal version " + VersionAsRead(desired);
    std::string problem = Quoted(desired);
    for (const ReferenceKey& key : kReferenceKeys) {
      if (EqualIgnoringCase(desired, key.key)) {
        problem.append(" is the reference file's key for ")
            .append(ReferenceName(key.field))
            .append(", not its name: ");
        Add(row, ProblemKind::kVersion, problem.append(as_read));
        return;
      }
    }
    for (const auto& [name, field] : kReferenceFields) {
      if (EqualIgnoringCase(desired, name)) {
        problem.append(" is no reference name, only its case differs from ").append(name);
        Add(row, ProblemKind::kVersion, problem.append(": ").append(as_read));
        return;
      }
    }
    for (const auto& [name, field] : kReferenceFields) {
      if (StartsWithIgnoringCase(desired, name) || WithinTwoEdits(desired, name)) {
        problem.append(" is no reference name, though it resembles ").append(name);
        Add(row, ProblemKind::kVersion, problem.append(": ").append(as_read));
        return;
      }
    }
    Add(row, ProblemKind::kVersion,
        problem
            .append(" is neither a reference name (EngineVer, ProductVer, SignatureVer, "
                    "NISEngineVer) nor a dotted version of digits: ")
            .append(as_read));
  }

  const ReferenceVersions& references_;
  const TimeZone& zone_;
  std::int64_t now_;
  std::vector<LintProblem>& problems_;
  std::unordered_map<std::string, std::size_t> first_lines_;  // each name's first line
};

// The problem of a key that is none of the three.
std::string UnknownKeyProblem(std::string_view key) {
  std::string problem = Quoted(key) + " is no key";
  for (const ReferenceKey& known : kReferenceKeys) {
    if (EqualIgnoringCase(key, known.key)) {
      problem.append(": only its case differs from ").append(known.key);
      return problem.append("; the pair is ignored");
    }
  }
  for (const auto& [name, field] : kReferenceFields) {
    if (!EqualIgnoringCase(key, name)) {
      continue;
    }
    // The engine key gives both engine versions.
    const auto giving =
        std::find_if(kReferenceKeys.begin(), kReferenceKeys.end(),
                     [field = field](const ReferenceKey& k) { return k.field == field; });
    problem.append(" but a name for VER rows; the key ")
        .append(giving != kReferenceKeys.end() ? giving->key : kReferenceKeys[0].key)
        .append(" gives ")
        .append(name);
    return problem.append(": the pair is ignored");
  }
  return problem.append(" (EngineVersion, PlatformVersion or Version): the pair is ignored");
}

bool LintReferences(ByteSource& in, ReferenceVersions& references,
                    std::vector<LintProblem>& problems) {
  ReferencePairReader reader(in);
  ReferencePair pair;
  std::unordered_map<std::string, std::size_t> first_lines;
  while (reader.Next(pair)) {
    auto add = [&](ProblemKind kind, std::string problem) {
      problems.push_back(
          {std::string(kReferenceFileName), pair.line, pair.key, std::move(problem), kind});
    };
    if (!pair.has_value) {
      add(ProblemKind::kMissingValue, "the key has no value: it is ignored");
      break;
    }
    if (!ApplyReferencePair(references, pair.key, pair.value)) {
      add(ProblemKind::kUnknownKey, UnknownKeyProblem(pair.key));
      continue;
    }
    const auto [first, added] = first_lines.try_emplace(pair.key, pair.line);
    if (!added) {
      add(ProblemKind::kDuplicateKey, "given again (first on line " +
                                          std::to_string(first->second) +
                                          "): the first value wins and this one is ignored");
    }
  }
  return !reader.failed();
}

}  // namespace

LintOutcome LintDefinitions(const InputFiles& files, const ReferenceVersions& given,
                            const TimeZone& zone, std::int64_t now, const FileOpener& open) {
  LintOutcome outcome;
  FileOutcome& definitions = outcome.files[kDefinitionFile];
  FileOutcome& references = outcome.files[kReferenceFile];
  definitions = NewFileOutcome(files.definitions, std::string(kDefinitionFileName), true);
  references = NewFileOutcome(files.references, std::string(kReferenceFileName), true);

  ReferenceVersions read = given;
  std::vector<LintProblem> reference_problems;
  OpenReadAndRecord(references, open,
                    [&](ByteSource& in) { return LintReferences(in, read, reference_problems); });
  OpenReadAndRecord(definitions, open, [&](ByteSource& in) {
    return DefinitionLinter(read, zone, now, outcome.problems).Read(in);
  });
  if (definitions.state != FileState::kRead || references.state != FileState::kRead) {
    outcome.problems.clear();
    outcome.exit_status = kExitInputUnreadable;
    return outcome;
  }
  std::move(reference_problems.begin(), reference_problems.end(),
            std::back_inserter(outcome.problems));
  outcome.exit_status = outcome.problems.empty() ? 0 : kExitDataError;
  return outcome;
}

}  // namespace halvecote
