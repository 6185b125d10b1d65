// One check run: the three input files read in a fixed order into the attribute table, then
// every row decided by the rule of its type.
//
// RunCheck, each step relying on the ones before:
//   1. LoadReferenceVersions  (input/reference_file; the command line's references win)
//   2. LoadDefinitions        (input/definition_file; resolves VER reference names, so it
//                              needs the references complete)
//   3. ReadStatusFile         (input/status_file; matches lines to the loaded names)
//   4. EvaluateAll            (here; dispatches each row to rules/)
// The readers write their one-line messages to the output given at construction, in that
// order. A file that cannot be opened, or breaks off while being read, adds
// "Error Reading <name>" in its reader's turn: the file's name for the reference version and
// definition files, the status file's path as given (DisplayedPath). Without the definitions
// or the machine's status values there is no check to make, and the table is left empty.
// Nothing here is shared between two checks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
#include "base/attribute_table.hpp"
#include "base/time_zone.hpp"
#include "platform/byte_source.hpp"
#include "platform/text_output.hpp"

namespace halvecote {

// One input file of a run and what became of it.
struct InputFile {
  std::string path;
  bool read = false;  // opened and read to its end
  int error = 0;      // the errno value of a failed open or read
};

// The three input files, as found in a folder: the prefix of their names, ending in a
// separator ("C:\Halvecote\" on Windows).
struct InputFiles {
  InputFile references;
  InputFile definitions;
  InputFile status;
};
InputFiles DefaultInputFiles(std::string_view folder);

// A path as messages show it: as it stands, or "" for an empty one, which would otherwise
// show as nothing at all.
std::string_view DisplayedPath(std::string_view path);

// Decides one row by the rule of its type, measuring D_T rows from `now`. An ignored row is
// Compliant without comparison.
Verdict EvaluateRecord(const AttributeRecord& record, std::int64_t now, const TimeZone& zone);

// How a check opens an input file; tests stand in for the disk with sources that fail.
using FileOpener = std::function<ByteSource(const std::string& path)>;

class ComplianceCheck {
 public:
  // `references` are those of the command line; `messages` must outlive the check.
  ComplianceCheck(InputFiles files, ReferenceVersions references, TimeZone zone,
                  TextOutput& messages, FileOpener open = ByteSource::OpenFile);

  // One whole check at the moment `now` (seconds since the epoch): every D_T row of a run is
  // measured against the same moment.
  void RunCheck(std::int64_t now);
  // Decides every row and counts the results. Running it again gives the same
  // verdicts: nothing it reads is changed.
  void EvaluateAll(std::int64_t now);

  const AttributeTable& table() const { return table_; }
  AttributeTable& table() { return table_; }
  const ReferenceVersions& references() const { return references_; }
  const InputFiles& files() const { return files_; }
  const TimeZone& zone() const { return zone_; }
  // Rows not ignored whose result is not Compliant (Older and Newer).
  int non_compliant_count() const { return older_count_ + newer_count_; }
  // Rows not ignored, by result: what every report counts, so that none counts anew.
  int older_count() const { return older_count_; }
  int newer_count() const { return newer_count_; }
  int checked_count() const { return checked_count_; }
  // True when the definition file could not be opened or read: nothing was checked.
  bool definitions_unreadable() const { return !files_.definitions.read; }
  // True when the status file could not be opened or read: nothing was checked.
  bool status_unreadable() const { return !files_.status.read; }

 private:
  // Opens `file` and hands it to `read`; records whether that worked and why not.
  void ReadInput(InputFile& file, const std::function<bool(ByteSource&)>& read);

  InputFiles files_;
  ReferenceVersions references_;
  TimeZone zone_;
  TextOutput& messages_;
  FileOpener open_;
  AttributeTable table_;
  int older_count_ = 0;
  int newer_count_ = 0;
  int checked_count_ = 0;
};

}  // namespace halvecote
