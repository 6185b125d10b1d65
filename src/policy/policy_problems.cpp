#include "policy/policy_problems.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/numbers.hpp"
#include "base/reference_names.hpp"
#include "policy/file_names.hpp"
#include "rules/date_window.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

namespace {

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

// The names that the arguments give their reference versions in the usage text.
struct ArgumentName {
  std::string_view name;
  std::string ReferenceVersions::*field;
};
constexpr ArgumentName kArgumentNames[] = {
    {"ENGINE", &ReferenceVersions::engine_ver},
    {"PRODUCT", &ReferenceVersions::product_ver},
    {"SIGNATURE", &ReferenceVersions::signature_ver},
    {"NIS-ENGINE", &ReferenceVersions::nis_engine_ver},
};

}  // namespace

PolicyLinter::PolicyLinter(const TimeZone& zone, std::int64_t now, std::size_t keep)
    : zone_(zone), now_(now), keep_(keep) {}

void PolicyLinter::Add(Source source, PolicyProblem problem) {
  if (problems_[source].size() < keep_) {
    problems_[source].push_back(std::move(problem));
  } else {
    ++left_out_[source];
  }
}

void PolicyLinter::Add(const DefinitionRow& row, ProblemKind kind, std::string problem) {
  Add(kDefinitions,
      {std::string(kDefinitionFileName), row.line, row.tokens[0], std::move(problem), kind});
}

void PolicyLinter::LintReferenceVersions(const ReferenceVersions& in_effect,
                                         const ReferenceVersions& given) {
  // Each source of a bad version once, with the names whose rows compare against it.
  struct Source {
    std::string_view name;  // the argument's name, or the file's key
    std::vector<std::string ReferenceVersions::*> fields;
  };
  std::vector<Source> sources;
  for (const ArgumentName& argument : kArgumentNames) {
    const std::string& version = in_effect.*argument.field;
    if (version.empty() || !VersionDesiredProblem(version)) {
      continue;
    }
    // The file gives what the arguments leave empty, and its engine version serves the second
    // engine too, unless the arguments gave the first.
    const bool second_engine = argument.field == &ReferenceVersions::nis_engine_ver;
    const auto key =
        std::find_if(kReferenceKeys.begin(), kReferenceKeys.end(), [&](const ReferenceKey& k) {
          return k.field == (second_engine ? &ReferenceVersions::engine_ver : argument.field);
        });
    const bool from_file =
        second_engine ? given.engine_ver.empty() && first_key_lines_.contains(std::string(key->key))
                      : (given.*argument.field).empty();
    const std::string_view name = from_file ? key->key : argument.name;
    const auto same = std::find_if(sources.begin(), sources.end(),
                                   [&](const Source& source) { return source.name == name; });
    if (same != sources.end()) {
      same->fields.push_back(argument.field);
    } else {
      sources.push_back({name, {argument.field}});
    }
  }
  for (const Source& source : sources) {
    const std::string& version = in_effect.*source.fields.front();
    std::string problem = *VersionDesiredProblem(version);
    problem.append(" for every VER row that names ");
    for (std::size_t i = 0; i < source.fields.size(); ++i) {
      problem.append(i == 0 ? "" : " or ").append(ReferenceName(source.fields[i]));
    }
    const auto line = first_key_lines_.find(std::string(source.name));
    const bool from_arguments =
        std::any_of(std::begin(kArgumentNames), std::end(kArgumentNames),
                    [&](const ArgumentName& argument) { return argument.name == source.name; });
    if (from_arguments || line == first_key_lines_.end()) {
      Add(kArguments, {std::string(kArgumentsName), 0, std::string(source.name), std::move(problem),
                       ProblemKind::kReferenceVersion});
    } else {
      Add(kReferences, {std::string(kReferenceFileName), line->second, std::string(source.name),
                        std::move(problem), ProblemKind::kReferenceVersion});
    }
  }
}

void PolicyLinter::LintReferencePair(const ReferencePair& pair, bool applied) {
  auto add = [&](ProblemKind kind, std::string problem) {
    Add(kReferences,
        {std::string(kReferenceFileName), pair.line, pair.key, std::move(problem), kind});
  };
  if (!pair.has_value) {
    add(ProblemKind::kMissingValue, "the key has no value: it is ignored");
    return;
  }
  if (!applied) {
    add(ProblemKind::kUnknownKey, UnknownKeyProblem(pair.key));
    return;
  }
  const auto [first, added] = first_key_lines_.try_emplace(pair.key, pair.line);
  if (!added) {
    add(ProblemKind::kDuplicateKey, "given again (first on line " + std::to_string(first->second) +
                                        "): the first value wins and this one is ignored");
    return;
  }
}

void PolicyLinter::LintDefinitionRow(const DefinitionRow& row,
                                     const ReferenceVersions& references) {
  if (rows_++ == static_cast<std::size_t>(kMaxAttributes)) {
    past_limit_ = PolicyProblem{std::string(kDefinitionFileName), row.line, row.tokens[0], "",
                                ProblemKind::kTooManyRows};
    return;
  }
  if (rows_ > static_cast<std::size_t>(kMaxAttributes)) {
    return;
  }
  if (row.count < row.tokens.size()) {
    Add(row, ProblemKind::kIncompleteRow,
        "the last row has only " + std::to_string(row.count) +
            " of its four parts (name, type, desired value, ignore flag): it is dropped");
    return;
  }
  LintFullRow(row, references);
}

void PolicyLinter::AddWriteAccess(std::string_view file, std::string_view path,
                                  platform::OthersMayWrite writable, std::string_view problem) {
  if (writable != platform::OthersMayWrite::kYes) {
    return;
  }
  write_access_[file == kDefinitionFileName ? kDefinitions : kReferences].push_back(
      {std::string(file), 0, std::string(path), std::string(problem),
       ProblemKind::kWritableByOthers});
}

void PolicyLinter::LintFileAccess(std::string_view file, std::string_view path,
                                  platform::OthersMayWrite writable) {
  AddWriteAccess(file, path, writable,
                 "the file can be written by users other than the administrators: any of them "
                 "can change what every check decides");
}

void PolicyLinter::LintPathAccess(std::string_view file, std::string_view path,
                                  platform::WritablePart::Kind kind) {
  switch (kind) {
    case platform::WritablePart::Kind::kFolder:
      AddWriteAccess(file, path, platform::OthersMayWrite::kYes,
                     "its folder can be written by users other than the administrators: any of "
                     "them can replace the files in it and change what every check decides");
      break;
    case platform::WritablePart::Kind::kFolderOnPath:
      AddWriteAccess(file, path, platform::OthersMayWrite::kYes,
                     "a folder on its path can be written by users other than the "
                     "administrators: any of them can replace what is in it and change what "
                     "every check decides");
      break;
    case platform::WritablePart::Kind::kLink:
      AddWriteAccess(file, path, platform::OthersMayWrite::kYes,
                     "a link on its path can be replaced by users other than the "
                     "administrators: any of them can point it elsewhere and change what every "
                     "check decides");
      break;
  }
}

std::vector<PolicyProblem> PolicyLinter::TakeProblems(bool definitions_read, bool references_read,
                                                      bool read_to_end) {
  if (past_limit_) {
    const std::size_t after = rows_ - kMaxAttributes - 1;
    past_limit_->problem = "row " + std::to_string(kMaxAttributes + 1) + " is past the " +
                           std::to_string(kMaxAttributes) + " rows a check reads: it";
    if (!read_to_end) {
      past_limit_->problem += " and any rows after it are not read";
    } else if (after == 0) {
      past_limit_->problem += " is not read";
    } else {
      past_limit_->problem += " and the " + std::to_string(after) +
                              (after == 1 ? " row" : " rows") + " after it are not read";
    }
    Add(kDefinitions, std::move(*past_limit_));
    past_limit_.reset();
  }
  // A bad version is found once the file is read whole, after the pairs' other problems.
  std::stable_sort(problems_[kReferences].begin(), problems_[kReferences].end(),
                   [](const PolicyProblem& a, const PolicyProblem& b) { return a.line < b.line; });
  const bool taken[kSourceCount] = {definitions_read, references_read, true};
  std::vector<PolicyProblem> problems;
  std::size_t total = 0;
  for (int source = 0; source < kSourceCount; ++source) {
    if (!taken[source]) {
      continue;
    }
    total += write_access_[source].size() + problems_[source].size() + left_out_[source];
    for (std::vector<PolicyProblem>* kept : {&write_access_[source], &problems_[source]}) {
      for (PolicyProblem& problem : *kept) {
        if (problems.size() == keep_) {
          break;
        }
        problems.push_back(std::move(problem));
      }
      kept->clear();
    }
  }
  omitted_ = total - problems.size();
  return problems;
}

void PolicyLinter::LintFullRow(const DefinitionRow& row, const ReferenceVersions& references) {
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
      LintVersion(row, desired, references);
      break;
  }
  if (flag != "0" && flag != "1") {
    const std::int32_t read = AtoiSaturating(flag);
    Add(row, ProblemKind::kIgnoreFlag,
        Quoted(flag) + " is no ignore flag (0 or 1): it reads as " + std::to_string(read) +
            (read != 0 ? ", so the row is ignored" : ", so the row is checked"));
  }
  const auto [first, added] = first_row_lines_.try_emplace(name, row.line);
  if (!added) {
    Add(row, ProblemKind::kDuplicateName,
        "defined again (first on line " + std::to_string(first->second) +
            "): status lines fill only the first row, so this one never has a value" +
            (AtoiSaturating(flag) != 0 ? "" : " and fails every check"));
  }
}

void PolicyLinter::LintDays(const DefinitionRow& row, const std::string& days) {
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

void PolicyLinter::LintTypeKeyword(const DefinitionRow& row, std::string_view keyword) {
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

void PolicyLinter::LintVersion(const DefinitionRow& row, std::string_view desired,
                               const ReferenceVersions& references) {
  if (std::string ReferenceVersions::*const field = FindReferenceField(desired)) {
    if ((references.*field).empty()) {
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

}  // namespace halvecote
