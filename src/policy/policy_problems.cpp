/*
 * Turns the pieces of a policy, handed over one at a time while its files are read, into worded
 * problems and gathers them by source. FindInPair notes the line where each key first stood, and
 * FindInReferenceVersions needs those lines to tell a bad version of the file from one of the
 * arguments, so it comes after the last pair. FindInRow likewise keeps the line of each row, by
 * position, for naming the first row of a repeated name. Row and pair problems pass through Add,
 * which bounds what is stored, while those of write access are stored apart. TakeProblems comes
 * last: it finishes the wording that had to wait for the row count, then merges the lists and
 * counts what was left out.
 */
#include "policy/policy_problems.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/numbers.hpp"
#include "base/text.hpp"
#include "policy/file_names.hpp"
#include "rules/date_window.hpp"
#include "rules/value_rules.hpp"

namespace halvecote {

namespace {

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text).append("'");
  return quoted;
}

// "EngineVersion, PlatformVersion or Version": the keys of the reference version file.
std::string KeyList() {
  // A field filled alongside another shares that one's key, so it is skipped lest the key be
  // listed twice.
  std::vector<std::string_view> keys;
  for (const ReferenceField& reference : kReferenceFields) {
    if (!reference.alongside) {
      keys.push_back(reference.key);
    }
  }
  std::string list;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The last key is tested by i + 1: with three keys the separators are nothing, then ", ", then
    // " or ".
    list.append(i == 0 ? "" : i + 1 == keys.size() ? " or " : ", ").append(keys[i]);
  }
  return list;
}

// "EngineVer, ProductVer, SignatureVer, NISEngineVer": the names VER rows may give.
std::string NameList() {
  std::string list;
  // Fields filled alongside another are listed here, unlike in KeyList, because each has a name of
  // its own.
  for (const ReferenceField& reference : kReferenceFields) {
    list.append(list.empty() ? "" : ", ").append(reference.name);
  }
  return list;
}

// The field's place in kReferenceFields.
std::size_t PlaceOf(const ReferenceField& reference) {
  // The place is a difference of addresses, so the argument must be an element of kReferenceFields
  // itself; a copy would give a meaningless index into key_lines_.
  return static_cast<std::size_t>(&reference - kReferenceFields.data());
}

// The problem of a key that is none of the three.
std::string UnknownKeyProblem(std::string_view key) {
  std::string problem = Quoted(key) + " is no key";
  for (const ReferenceField& known : kReferenceFields) {
    if (!known.alongside && EqualIgnoringCase(key, known.key)) {
      problem.append(": only its case differs from ").append(known.key);
      return problem.append("; the pair is ignored");
    }
  }
  // No field is skipped in this pass: a name whose field is filled alongside another is answered
  // with the key that fills both. The comparison ignores case, so a name written exactly matches
  // as well.
  for (const ReferenceField& known : kReferenceFields) {
    if (EqualIgnoringCase(key, known.name)) {
      problem.append(" but a name for VER rows; the key ")
          .append(known.key)
          .append(" gives ")
          .append(known.name);
      return problem.append(": the pair is ignored");
    }
  }
  return problem.append(" (").append(KeyList()).append("): the pair is ignored");
}

}  // namespace

PolicyProblemFinder::PolicyProblemFinder(std::int64_t now, std::size_t keep, PastLimit past_limit)
    : now_(now), keep_(keep), past_limit_(past_limit) {}

void PolicyProblemFinder::Add(Source source, PolicyProblem problem) {
  // The bound holds for each source by itself, because the sources are found in another order than
  // they are listed: a shared one could be used up by reference pairs before the first definition
  // row came.
  if (problems_[source].size() < keep_) {
    problems_[source].push_back(std::move(problem));
  } else {
    ++left_out_[source];
  }
}

void PolicyProblemFinder::Add(const RowAt& row, ProblemKind kind, std::string problem) {
  // The row's name is only a view, perhaps into tokens that do not outlast the call, so the
  // problem takes a copy.
  Add(kDefinitions, {std::string(kDefinitionFileName), row.line, std::string(row.name),
                     std::move(problem), kind});
}

void PolicyProblemFinder::FindInReferenceVersions(const ReferenceVersions& in_effect,
                                                  const ReferenceVersions& given) {
  // Each source of a bad version once, with the names whose rows compare against it.
  struct Source {
    std::string_view name;  // the argument's name, or the file's key
    std::size_t line = 0;   // the key's first line; 0 for an argument
    std::vector<std::string ReferenceVersions::*> fields;
  };
  std::vector<Source> sources;
  for (const ReferenceField& reference : kReferenceFields) {
    const std::string& version = in_effect.*reference.field;
    // An empty version is passed over here; FindInVersion reports it at the rows that name it.
    if (version.empty() || !VersionDesiredProblem(version)) {
      continue;
    }
    // The file gives what the arguments leave empty; a field filled alongside another takes
    // the key's value only when the arguments left that other one empty.
    const ReferenceField& filler = *FindReferenceKey(reference.key);
    // Still 0 when the file gave no such key, which for a field filled alongside another means
    // that an argument set it.
    const std::size_t key_line = key_lines_[PlaceOf(filler)];
    const bool from_file = reference.alongside ? (given.*filler.field).empty() && key_line != 0
                                               : (given.*reference.field).empty();
    const std::string_view name = from_file ? reference.key : reference.argument;
    const auto same = std::find_if(sources.begin(), sources.end(),
                                   [&](const Source& source) { return source.name == name; });
    // One key that fills two fields makes one problem naming both, rather than two on the same
    // line.
    if (same != sources.end()) {
      same->fields.push_back(reference.field);
    } else {
      sources.push_back({name, from_file ? key_line : 0, {reference.field}});
    }
  }
  for (const Source& source : sources) {
    const std::string& version = in_effect.*source.fields.front();
    // Dereferenced without a test because only versions that have a problem were put into
    // `sources`.
    std::string problem = *VersionDesiredProblem(version);
    problem.append(" for every VER row that names ");
    for (std::size_t i = 0; i < source.fields.size(); ++i) {
      problem.append(i == 0 ? "" : " or ").append(ReferenceName(source.fields[i]));
    }
    if (source.line == 0) {
      Add(kArguments, {std::string(kArgumentsName), 0, std::string(source.name), std::move(problem),
                       ProblemKind::kReferenceVersion});
    } else {
      Add(kReferences, {std::string(kReferenceFileName), source.line, std::string(source.name),
                        std::move(problem), ProblemKind::kReferenceVersion});
    }
  }
}

void PolicyProblemFinder::FindInPair(const ReferencePair& pair, bool applied) {
  auto add = [&](ProblemKind kind, std::string problem) {
    Add(kReferences,
        {std::string(kReferenceFileName), pair.line, pair.key, std::move(problem), kind});
  };
  // Tested before the key itself, so a last key without a value is reported once, whether known or
  // not, and its line is not noted as the key's first.
  if (!pair.has_value) {
    add(ProblemKind::kMissingValue, "the key has no value: it is ignored");
    return;
  }
  if (!applied) {
    add(ProblemKind::kUnknownKey, UnknownKeyProblem(pair.key));
    return;
  }
  // `applied` means the key is a known one, so the lookup finds a field. The reference is to the
  // slot itself, which the last line of the method fills.
  std::size_t& first = key_lines_[PlaceOf(*FindReferenceKey(pair.key))];
  if (first != 0) {
    add(ProblemKind::kDuplicateKey, "given again (first on line " + std::to_string(first) +
                                        "): the first value wins and this one is ignored");
    return;
  }
  first = pair.line;
}

void PolicyProblemFinder::FindInRow(const DefinitionRow& row, const AttributeRecord* loaded,
                                    int earlier, const ReferenceVersions& references) {
  // Groups past the limit are counted too, as TakeProblems works out from rows_ how many were not
  // read.
  const std::size_t position = rows_++;
  // Positions start at 0, so this is the first row past the limit. Its text stays empty until
  // TakeProblems knows how many rows follow. This test and the next must come before row_lines_ is
  // written, which has just kMaxAttributes places.
  if (position == static_cast<std::size_t>(kMaxAttributes)) {
    past_limit_problem_ = PolicyProblem{std::string(kDefinitionFileName), row.line, row.tokens[0],
                                        "", ProblemKind::kTooManyRows};
    return;
  }
  if (position > static_cast<std::size_t>(kMaxAttributes)) {
    return;
  }
  // Stored before the checks below can return, so that a later row of the same name can refer to
  // this line.
  row_lines_[position] = row.line;
  // Once a comment has shifted the words, what the rows after it seem to get wrong is the
  // shift: one problem says so, rather than one for each row it spoils.
  if (comment_seen_) {
    return;
  }
  // The loader has taken a loaded row's name from its tokens.
  const std::string_view name = loaded != nullptr ? loaded->name : row.tokens[0];
  // This comes before the test for an incomplete row, so a short last row whose name begins with
  // '#' is reported as a comment only.
  if (!name.empty() && name.front() == '#') {
    comment_seen_ = true;
    Add({row.line, name}, ProblemKind::kCommentName,
        "the file has no comments: " + Quoted(name) +
            " is read as a row's name and the next three words as its parts, shifting every "
            "row after it; their problems are not listed");
    return;
  }
  if (loaded == nullptr) {
    Add({row.line, row.tokens[0]}, ProblemKind::kIncompleteRow,
        "the last row has only " + std::to_string(row.count) +
            " of its four parts (name, type, desired value, ignore flag): it is dropped");
    return;
  }
  FindInLoadedRow(row, *loaded, earlier, references);
}

void PolicyProblemFinder::AddWriteAccess(std::string_view file, std::string_view path,
                                         platform::OthersMayWrite writable,
                                         std::string_view problem, std::string_view who,
                                         std::string_view mend) {
  if (writable != platform::OthersMayWrite::kYes) {
    return;
  }
  // Any name but the definition file's counts as the reference file's. Neither keep_ nor left_out_
  // applies here; these problems meet the bound in TakeProblems.
  write_access_[file == kDefinitionFileName ? kDefinitions : kReferences].push_back(
      {std::string(file), 0, std::string(path), std::string(problem),
       ProblemKind::kWritableByOthers, std::string(who), std::string(mend)});
}

void PolicyProblemFinder::FindFileAccess(std::string_view file, std::string_view path,
                                         platform::OthersMayWrite writable, std::string_view who,
                                         std::string_view mend) {
  AddWriteAccess(file, path, writable,
                 "the file can be written by users other than the administrators: any of them "
                 "can change what every check decides",
                 who, mend);
}

namespace {

// What a part of the way to a policy file that others may change lets them do.
std::string_view PathAccessProblem(platform::WritablePart::Kind kind) {
  switch (kind) {
    case platform::WritablePart::Kind::kFolder:
      return "its folder can be written by users other than the administrators: any of them "
             "can replace the files in it and change what every check decides";
    case platform::WritablePart::Kind::kFolderOnPath:
      return "a folder on its path can be written by users other than the administrators: any "
             "of them can replace what is in it and change what every check decides";
    case platform::WritablePart::Kind::kLink:
      // Leaves the switch for the return below it, so that the function ends in a return whatever
      // the value.
      break;
  }
  return "a link on its path can be replaced by users other than the administrators: any of "
         "them can point it elsewhere and change what every check decides";
}

}  // namespace

void PolicyProblemFinder::FindPathAccess(std::string_view file, std::string_view path,
                                         platform::WritablePart::Kind kind, std::string_view who,
                                         std::string_view mend) {
  AddWriteAccess(file, path, platform::OthersMayWrite::kYes, PathAccessProblem(kind), who, mend);
}

std::vector<PolicyProblem> PolicyProblemFinder::TakeProblems(FilesReadWhole read) {
  if (past_limit_problem_) {
    PolicyProblem& problem = *past_limit_problem_;
    // Cannot wrap below zero: the problem exists only once rows_ has reached kMaxAttributes + 1.
    // With three rows past the limit, rows_ is kMaxAttributes + 3 and `after` is 2.
    const std::size_t after = rows_ - kMaxAttributes - 1;
    problem.problem = "row " + std::to_string(kMaxAttributes + 1) + " is past the " +
                      std::to_string(kMaxAttributes) + " rows a check reads: it";
    if (past_limit_ == PastLimit::kFirstName) {
      // Only the first row past the limit was handed over in this mode, so no number can be given
      // for the rest.
      problem.problem += " and any rows after it are not read";
    } else if (after == 0) {
      problem.problem += " is not read";
    } else {
      problem.problem += " and the " + std::to_string(after) + (after == 1 ? " row" : " rows") +
                         " after it are not read";
    }
    // Added after the definition file's other problems, so it stands last among them and is merely
    // counted when keep_ is already reached.
    Add(kDefinitions, std::move(problem));
    past_limit_problem_.reset();
  }
  // A bad version is found once the file is read whole, after the pairs' other problems.
  std::stable_sort(problems_[kReferences].begin(), problems_[kReferences].end(),
                   [](const PolicyProblem& a, const PolicyProblem& b) { return a.line < b.line; });
  // The values stand in the order of the Source enum, which indexes them. The arguments come from
  // no file, so their problems are listed whatever was read.
  const bool taken[kSourceCount] = {read.definitions, read.references, true};
  std::vector<PolicyProblem> problems;
  std::size_t total = 0;
  for (int source = 0; source < kSourceCount; ++source) {
    if (!taken[source]) {
      continue;
    }
    // Counted before anything is moved out, and only for the sources listed. With a keep_ of 100,
    // 3 write problems and 120 bad rows in one file make 123, of which 100 are returned and 23
    // omitted.
    total += write_access_[source].size() + problems_[source].size() + left_out_[source];
    for (std::vector<PolicyProblem>* kept : {&write_access_[source], &problems_[source]}) {
      for (PolicyProblem& problem : *kept) {
        if (problems.size() == keep_) {
          // Leaves only the innermost loop: the remaining lists are still counted and cleared.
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

void PolicyProblemFinder::FindInLoadedRow(const DefinitionRow& row, const AttributeRecord& loaded,
                                          int earlier, const ReferenceVersions& references) {
  // The loader has read the row already: its type, its flag and its name are taken from there.
  const RowAt at{row.line, loaded.name};
  // FindInVersion looks for a reference name in the text as written, so a VER row's desired text
  // comes from the token.
  const std::string& desired = loaded.type == ValueType::kVer ? row.tokens[2] : loaded.desired;
  const std::string& flag = row.tokens[3];
  // The checks from here on do not exclude one another: a single row may be listed for its
  // keyword, its value, its flag and its repeated name.
  if (loaded.unsupported_type) {
    FindInTypeKeyword(at, row.tokens[1]);
  }
  switch (loaded.type) {
    case ValueType::kInt:
      if (std::optional<std::string> problem = IntegerDesiredProblem(desired)) {
        Add(at, ProblemKind::kNumber, std::move(*problem));
      }
      break;
    case ValueType::kDt:
      FindInDays(at, desired);
      break;
    case ValueType::kStr:
      break;
    case ValueType::kVer:
      FindInVersion(at, desired, references);
      break;
  }
  // The text is compared exactly, so a flag such as "01" is reported too, along with the number it
  // reads as.
  if (flag != "0" && flag != "1") {
    const std::int32_t read = AtoiSaturating(flag);
    Add(at, ProblemKind::kIgnoreFlag,
        Quoted(flag) + " is no ignore flag (0 or 1): it reads as " + std::to_string(read) +
            (read != 0 ? ", so the row is ignored" : ", so the row is checked"));
  }
  // `earlier` is the position of a row that already passed through FindInRow, so its place in
  // row_lines_ is filled. The array has no initial values, and a place not yet filled must not be
  // read.
  if (earlier >= 0) {
    Add(at, ProblemKind::kDuplicateName,
        "defined again (first on line " +
            std::to_string(row_lines_[static_cast<std::size_t>(earlier)]) +
            "): status lines fill only the first row, so this one never has a value" +
            (loaded.ignore ? "" : " and fails every check"));
  }
}

void PolicyProblemFinder::FindInDays(const RowAt& row, const std::string& days) {
  // The days are read once, for their problem and for the number the rule takes from them.
  const LeadingNumber number = ReadLeadingNumber(days);
  std::optional<std::string> problem = WholeNumberProblem(days, number);
  if (problem) {
    // This moves the string out but leaves the optional engaged, so `problem` still tells further
    // down that the text was no whole number. The method goes on because the number at the front
    // may place a threshold: "5x" can be reported here and again as days in the future.
    Add(row, ProblemKind::kNumber, std::move(*problem));
  }
  // The rule's own threshold says whether the days place one; only then are they worded.
  if (!number.has_digits || !number.in_range) {
    return;
  }
  const std::int32_t read = number.value;
  if (DateThreshold(read, now_)) {
    // A threshold after the check is after every status time a machine can have written.
    if (read > 0) {
      // The number as read is quoted, not the row's text, and the hint is that number negated: 7
      // days suggest -7. Zero and negative days that place a threshold give no problem here.
      Add(row, ProblemKind::kFutureDays,
          Quoted(std::to_string(read)) +
              " days lie after the check: the row asks for a time in the future, so every "
              "check of the row fails (days before the check are negative, such as -" +
              std::to_string(read) + ")");
    }
    return;
  }
  // Days read from the front of a longer text reach beyond the local times too; the number as
  // read says which.
  if (std::optional<std::string> local = DaysProblem(problem ? std::to_string(read) : days, now_)) {
    Add(row, ProblemKind::kNoLocalTime, std::move(*local));
  }
}

void PolicyProblemFinder::FindInTypeKeyword(const RowAt& row, std::string_view keyword) {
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

void PolicyProblemFinder::FindInVersion(const RowAt& row, std::string_view desired,
                                        const ReferenceVersions& references) {
  // A null member pointer means that the text is not a reference name. One that is ends here
  // either way, reported only if its version is empty, and is never judged as a dotted version.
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
  // The three searches go from the closest match to the loosest, and the first hit decides the
  // wording. The key EngineVersion begins with the name EngineVer, so with the last search first
  // it would be called a mere resemblance instead of the reference file's key.
  for (const ReferenceField& reference : kReferenceFields) {
    if (!reference.alongside && EqualIgnoringCase(desired, reference.key)) {
      problem.append(" is the reference file's key for ")
          .append(reference.name)
          .append(", not its name: ");
      Add(row, ProblemKind::kVersion, problem.append(as_read));
      return;
    }
  }
  for (const ReferenceField& reference : kReferenceFields) {
    if (EqualIgnoringCase(desired, reference.name)) {
      problem.append(" is no reference name, only its case differs from ").append(reference.name);
      Add(row, ProblemKind::kVersion, problem.append(": ").append(as_read));
      return;
    }
  }
  // When several names resemble the text, the first in the table's order is the one suggested.
  for (const ReferenceField& reference : kReferenceFields) {
    if (StartsWithIgnoringCase(desired, reference.name) ||
        WithinTwoEdits(desired, reference.name)) {
      problem.append(" is no reference name, though it resembles ").append(reference.name);
      Add(row, ProblemKind::kVersion, problem.append(": ").append(as_read));
      return;
    }
  }
  Add(row, ProblemKind::kVersion,
      problem.append(" is neither a reference name (")
          .append(NameList())
          .append(") nor a dotted version of digits: ")
          .append(as_read));
}

}  // namespace halvecote
