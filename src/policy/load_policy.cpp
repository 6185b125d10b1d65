#include "policy/load_policy.hpp"

#include <optional>
#include <utility>

#include "base/exit_status.hpp"
#include "input/definition_file.hpp"
#include "input/reference_file.hpp"
#include "platform/digest.hpp"
#include "platform/system.hpp"
#include "policy/file_names.hpp"
#include "policy/policy_access.hpp"

namespace halvecote {

InputFiles DefaultInputFiles(std::string_view folder) {
  const auto in_folder = [folder](std::string_view name) {
    std::string path(folder);
    return path.append(name);
  };
  return {in_folder(kReferenceFileName), in_folder(kDefinitionFileName),
          in_folder(kStatusFileName)};
}

namespace {

// Ends the hold on a policy file's messages: they stand unless it went past a limit, when the
// file is no file to speak of. A file that failed otherwise keeps them, as it always did.
void EndHold(MessageLog& messages, PassedLimit passed) {
  if (passed != PassedLimit::kNone) {
    messages.Rollback();
  } else {
    messages.Commit();
  }
}

// A policy file as its reader takes it, hashed on the way: the digest is of the very bytes
// the check judged by, never of a second reading that the file might have changed under.
class DigestingSource final : public ByteSource {
 public:
  // Reads `in`, which must outlive it; hashes nothing with PolicyDigest::kNone.
  DigestingSource(ByteSource& in, PolicyDigest digest)
      : in_(in), hashing_(digest == PolicyDigest::kSha256) {}

  bool is_open() const override { return in_.is_open(); }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t got = in_.Read(buffer, size);
    if (hashing_) {
      digest_.Update({buffer, got});
    }
    bytes_ += got;
    // A short read is the end, or a failure, which the source remembers.
    at_end_ = at_end_ || got < size;
    set_error(in_.error());
    return got;
  }
  platform::WriteHold HeldForWriting() override { return in_.HeldForWriting(); }
  platform::WriteAccess WritableByOthers() override { return in_.WritableByOthers(); }
  platform::PathAccess PathWritableByOthers(platform::PathWalks& walks) override {
    return in_.PathWritableByOthers(walks);
  }

  // The digest of the whole input: what the reader left is read on, up to `largest` bytes in
  // all; nothing when that fails or goes past it.
  std::optional<Sha256Digest> Finish(std::uint64_t largest) {
    if (!hashing_) {
      return std::nullopt;
    }
    // Only a reader that stopped early leaves anything: the common run touches no buffer.
    if (!at_end_) {
      std::string block(std::size_t{64} * 1024, '\0');
      while (!at_end_ && bytes_ <= largest) {
        Read(block.data(), block.size());
      }
    }
    if (in_.failed() || bytes_ > largest) {
      return std::nullopt;
    }
    return digest_.Finish();
  }

 private:
  std::optional<platform::FileStatus> LookUpStatus() override { return in_.Status(); }

  ByteSource& in_;
  bool hashing_;
  Sha256 digest_;
  std::uint64_t bytes_ = 0;
  bool at_end_ = false;
};

}  // namespace

PassedLimit OpenReadAndRecord(FileOutcome& file, const FileOpener& open, const ReadLimits& limits,
                              const std::function<bool(ByteSource&, PassedLimit&)>& read,
                              PolicyDigest digest) {
  const std::unique_ptr<ByteSource> opened = open(file.path);
  if (!opened->is_open()) {
    MarkUnreadable(file, opened->error());
    return PassedLimit::kNone;
  }
  DigestingSource in(*opened, digest);
  if (const std::optional<platform::FileStatus> status = in.Status()) {
    RecordModified(file, *status);
  }
  PassedLimit passed = PassedLimit::kNone;
  if (read(in, passed)) {
    file.state = FileState::kRead;
    file.sha256 = in.Finish(limits.largest_file);
  } else if (passed != PassedLimit::kNone) {
    file.state = FileState::kUnreadable;
    file.reason = PassedLimitText(passed, limits, "token");
  } else {
    MarkUnreadable(file, in.error());
  }
  return passed;
}

Policy LoadPolicy(const InputFiles& files, ReferenceVersions given, MessageLog& messages,
                  std::int64_t now, const FileOpener& open, PolicyReading reading,
                  const ReadLimits& limits, PolicyDigest digest) {
  Policy policy;
  policy.references = std::move(given);
  LoadPolicyInto(policy, files, messages, now, open, reading, limits, digest);
  return policy;
}

void LoadPolicyInto(Policy& policy, const InputFiles& files, MessageLog& messages, std::int64_t now,
                    const FileOpener& open, PolicyReading reading, const ReadLimits& limits,
                    PolicyDigest digest) {
  const bool to_the_end = reading == PolicyReading::kToTheEnd;
  const PastLimit past_limit = to_the_end ? PastLimit::kToTheEnd : PastLimit::kFirstName;
  policy.references_file =
      NewFileOutcome(files.references, std::string(kReferenceFileName), to_the_end);
  policy.definitions_file =
      NewFileOutcome(files.definitions, std::string(kDefinitionFileName), true);
  PolicyProblemFinder finder(now, to_the_end ? PolicyProblemFinder::kKeepAll : kKeptPolicyProblems,
                             past_limit);
  const ReferenceVersions given_references = policy.references;
  // The two files' ways share the walk to the folder they are in.
  platform::PathWalks walks;
  // What the readers' callbacks reach, through one reference: a callback that small is kept
  // inside its std::function, where a larger one would cost an allocation a file.
  struct Reading {
    Policy& policy;
    MessageLog& messages;
    PolicyProblemFinder& finder;
    PastLimit past_limit;
    const ReadLimits& limits;
    platform::PathWalks& walks;
  } reading_state{policy, messages, finder, past_limit, limits, walks};

  // The problems of a file that is not read whole are dropped with it (TakeProblems), and its
  // messages are held until it is: a file past a limit says nothing but that it is unreadable.
  messages.Hold();
  PassedLimit passed_limit = OpenReadAndRecord(
      policy.references_file, open, limits,
      [&state = reading_state](ByteSource& in, PassedLimit& passed) {
        RecordWriteAccess(state.policy.references_file, in, state.walks);
        return LoadReferenceVersions(
            in, state.policy.references, state.messages,
            [&finder = state.finder](const ReferencePair& pair, bool applied) {
              finder.FindInPair(pair, applied);
            },
            state.limits, &passed);
      },
      digest);
  EndHold(messages, passed_limit);
  if (policy.references_file.state != FileState::kRead) {
    messages.WriteLine("Error Reading ", policy.references_file.message_name);
  }
  finder.FindInReferenceVersions(policy.references, given_references);

  messages.Hold();
  passed_limit = OpenReadAndRecord(
      policy.definitions_file, open, limits,
      [&state = reading_state](ByteSource& in, PassedLimit& passed) {
        RecordWriteAccess(state.policy.definitions_file, in, state.walks);
        return LoadDefinitions(
            in, state.policy.references, state.policy.table, state.messages,
            [&state](const DefinitionRow& row, const AttributeRecord* loaded, int earlier) {
              state.finder.FindInRow(row, loaded, earlier, state.policy.references);
            },
            state.past_limit, state.limits, &passed);
      },
      digest);
  EndHold(messages, passed_limit);
  if (policy.definitions_file.state != FileState::kRead) {
    // Rows loaded before a read broke off are no table worth checking.
    messages.WriteLine("Error Reading ", policy.definitions_file.message_name);
    policy.table.Clear();
  }
  const FilesReadWhole read{policy.definitions_file.state == FileState::kRead,
                            policy.references_file.state == FileState::kRead};
  // The files are the policy: without either there is nothing to judge it by.
  if (to_the_end && (!read.definitions || !read.references)) {
    return;
  }
  FindWriteAccessProblems(finder, policy.definitions_file, policy.references_file);
  policy.problems = finder.TakeProblems(read);
  policy.problems_omitted = finder.omitted();
}

int PolicyProblemsStatus(const Policy& policy) {
  if (policy.definitions_file.state != FileState::kRead ||
      policy.references_file.state != FileState::kRead) {
    return kExitInputUnreadable;
  }
  return policy.problems.empty() ? 0 : kExitDataError;
}

}  // namespace halvecote
