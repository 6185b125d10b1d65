// The problems of a policy: every row or pair of the definition and reference version files,
// and every reference version of the arguments, that a check would read otherwise than as
// written, drop, or never fill from a status line. Each is named by its file and line and
// explained by what a check does with it. --check-definitions lists them, reading the files as
// a check does but to their end (LoadPolicy); a check finds the same ones in the reading it
// makes anyway, and reports them beside its result.
//
// Definition rows (line of the row's name):
//   kTypeKeyword      a type keyword other than INT, D_T, STR or VER; the row is an INT row
//   kNumber           an INT maximum or D_T days that is no whole number (WholeNumberProblem)
//   kNoLocalTime      D_T days whose threshold has no local time (DaysProblem)
//   kFutureDays       D_T days above 0, whose threshold lies ahead of every status time
//   kVersion          a VER desired text that is neither a reference name nor a dotted
//                     version of digits (VersionDesiredProblem), saying when it resembles a
//                     name
//   kEmptyReference   a reference name whose version neither the file nor the arguments give
//   kIgnoreFlag       an ignore flag other than 0 or 1
//   kDuplicateName    a name defined before: status lines reach only the first row
//   kIncompleteRow    a last row of fewer than four tokens, which is dropped
//   kTooManyRows      the first row past kMaxAttributes; neither it nor any after it is read
//   kCommentName      the first name that begins with '#': the file has no comments, so the
//                     words after it fill rows shifted from where they stand; the rows after
//                     it are not looked at otherwise, as their problems would be the shift's
// Reference version file pairs (line of the key):
//   kUnknownKey       a key that is none of the three, saying when it is a row's name
//   kDuplicateKey     a key given before, whose first value wins
//   kMissingValue     a last key without a value
//   kReferenceVersion a value that is no dotted version of digits
// Either file (line 0), before the file's other problems:
//   kWritableByOthers the file, named by its path, or its folder, named by its own path, can
//                     be written by others than the administrators (platform::OthersMayWrite)
// The arguments (no file, line 0; the argument's name, such as ENGINE):
//   kReferenceVersion a reference version that is no dotted version of digits
// Rows past the table's limit are not looked at otherwise: a check never reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "base/reference_names.hpp"
#include "input/definition_file.hpp"
#include "input/reference_file.hpp"
#include "platform/system.hpp"
#include "platform/write_access.hpp"

namespace halvecote {

enum class ProblemKind {
  kTypeKeyword,
  kNumber,
  kNoLocalTime,
  kFutureDays,
  kVersion,
  kEmptyReference,
  kIgnoreFlag,
  kDuplicateName,
  kIncompleteRow,
  kTooManyRows,
  kCommentName,
  kUnknownKey,
  kDuplicateKey,
  kMissingValue,
  kReferenceVersion,
  kWritableByOthers,
};

// What problems of the arguments give as their file.
inline constexpr std::string_view kArgumentsName = "arguments";

struct PolicyProblem {
  std::string file;      // the file's name (Vantorel.cfg, Brenmoor.cfg), or kArgumentsName
  std::size_t line = 0;  // from 1; 0 for the arguments and for who may write a file
  std::string name;      // the row's name, the reference file's key, the argument's name, or
                         // the path of the file or folder that others may write
  std::string problem;   // what is wrong and what a check does with it
  ProblemKind kind = ProblemKind::kTypeKeyword;
  // For kWritableByOthers: who besides the administrators may change it ("every user (mode
  // 0666)") and the command that takes that away.
  std::string who = {};
  std::string mend = {};
};

// Which files were read whole: only their problems are worth listing, as only they are what a
// check reads.
struct FilesReadWhole {
  bool definitions = false;
  bool references = false;
};

// Finds the problems in the policy's pieces as a check reads them, in its order: the
// arguments, the reference version file's pairs, then the definition file's rows. It works
// nothing out that the reading has not: names repeated are the table's own lookup, and days
// are placed by the date rule's own threshold.
class PolicyProblemFinder {
 public:
  static constexpr std::size_t kKeepAll = std::numeric_limits<std::size_t>::max();

  // D_T days are measured from `now`. Of each source's problems the first `keep` are kept and
  // the rest counted, so that a file of a million bad pairs costs no memory. `past_limit`
  // says whether every group past the table's limit will be given, so that they can be
  // counted, or only the first.
  explicit PolicyProblemFinder(std::int64_t now, std::size_t keep = kKeepAll,
                               PastLimit past_limit = PastLimit::kFirstName);

  // A pair as read; `applied` when its key is one of the three, so that a check takes it.
  void FindInPair(const ReferencePair& pair, bool applied);
  // The reference versions in effect once the file is read, the command line's `given` (an
  // empty one meaning not given) and the file's pairs applied: each that is no dotted version
  // is a problem of the argument or of the pair that gave it.
  void FindInReferenceVersions(const ReferenceVersions& in_effect, const ReferenceVersions& given);
  // A group as LoadDefinitions tells of it: with its row once loaded (`loaded`) and the
  // position of the row loaded before under the same name (-1 for none); VER rows are
  // resolved against `references` (the arguments' and the file's). The groups past the
  // table's limit are counted, not looked at.
  void FindInRow(const DefinitionRow& row, const AttributeRecord* loaded, int earlier,
                 const ReferenceVersions& references);

  // Who may write the file `file` (kDefinitionFileName or kReferenceFileName) as opened at
  // `path`: a problem of that file when anyone but the administrators may (kYes), listed
  // before its other problems; none when the system cannot tell.
  // `who` and `mend` say who may and how to take it away.
  void FindFileAccess(std::string_view file, std::string_view path,
                      platform::OthersMayWrite writable, std::string_view who = {},
                      std::string_view mend = {});
  // A part of the way to `file`, at `path`, that anyone but the administrators may change: its
  // folder, a folder above, or a link; a problem of that file, listed likewise.
  void FindPathAccess(std::string_view file, std::string_view path,
                      platform::WritablePart::Kind kind, std::string_view who = {},
                      std::string_view mend = {});

  // The problems of the files `read` and of the arguments, in the order --check-definitions
  // lists them: the definition file's, the reference file's, the arguments'.
  std::vector<PolicyProblem> TakeProblems(FilesReadWhole read);
  // How many problems TakeProblems left out for `keep`.
  std::size_t omitted() const { return omitted_; }

 private:
  enum Source { kDefinitions, kReferences, kArguments, kSourceCount };

  void Add(Source source, PolicyProblem problem);
  // Where a row's problems are named: the line and name of the row.
  struct RowAt {
    std::size_t line;
    std::string_view name;
  };

  void Add(const RowAt& row, ProblemKind kind, std::string problem);
  void AddWriteAccess(std::string_view file, std::string_view path,
                      platform::OthersMayWrite writable, std::string_view problem,
                      std::string_view who, std::string_view mend);
  void FindInLoadedRow(const DefinitionRow& row, const AttributeRecord& loaded, int earlier,
                       const ReferenceVersions& references);
  void FindInDays(const RowAt& row, const std::string& days);
  void FindInTypeKeyword(const RowAt& row, std::string_view keyword);
  void FindInVersion(const RowAt& row, std::string_view desired,
                     const ReferenceVersions& references);

  std::int64_t now_;
  std::size_t keep_;
  PastLimit past_limit_;
  std::array<std::vector<PolicyProblem>, kSourceCount> problems_;
  // Who may write each file, kept apart so that a file of many bad rows cannot push them out.
  std::array<std::vector<PolicyProblem>, kSourceCount> write_access_;
  std::array<std::size_t, kSourceCount> left_out_{};
  std::size_t omitted_ = 0;
  std::size_t rows_ = 0;                               // groups given, past the limit too
  bool comment_seen_ = false;                          // a name began with '#'
  std::optional<PolicyProblem> past_limit_problem_;    // the first group past the table's limit
  std::array<std::size_t, kMaxAttributes> row_lines_;  // the line of each row, by its position
  // The line each key of the reference file was first given on, by its field's place in
  // kReferenceFields; 0 before it is given.
  std::array<std::size_t, kReferenceFields.size()> key_lines_{};
};

}  // namespace halvecote
