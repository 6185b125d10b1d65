#include "check/status_wait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/compliance_check.hpp"
#include "input/text_input.hpp"
#include "platform/clock.hpp"
#include "platform/fake_io.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

constexpr std::int64_t kMs = 1000000;      // nanoseconds
constexpr std::int64_t kNow = 1797152703;  // 2026-12-13 09:05:03 UTC
// The clock when the check starts; a file's time a whole number of milliseconds from it has a
// fine part, as on most file systems.
constexpr std::int64_t kStart = kNow * 1000 * kMs + 250 * kMs;
constexpr std::int64_t kReadTime = 10 * kMs;               // what reading the dump takes
constexpr std::int64_t kDay = std::int64_t{86400} * 1000;  // in milliseconds

// A clock that moves only when the check pauses on it or a reading takes its time; it keeps
// every pause.
class FakeClock final : public Clock {
 public:
  std::vector<std::int64_t> pauses;

  std::int64_t NowNanoseconds() override { return now_; }
  void Pause(std::int64_t nanoseconds) override {
    pauses.push_back(nanoseconds);
    now_ += nanoseconds;
  }
  void Advance(std::int64_t nanoseconds) { now_ += nanoseconds; }

 private:
  std::int64_t now_ = kStart;
};

// What the dump's writer leaves: from `at` (milliseconds after the check starts; before it
// when negative) the file holds `text`, last written at that moment.
struct Version {
  std::int64_t at;
  std::string text;
};

// From `from` until `until` (milliseconds after the check starts) the writer holds the dump
// open for writing.
struct Span {
  std::int64_t from;
  std::int64_t until;
};

// What the system tells of the dump's writer, and how the dump's time is stamped.
struct Writer {
  // Whether the system tells if a writer holds the dump open; when not, it always answers
  // kUnknown, as it does for a user who may not ask.
  bool seen = false;
  std::vector<Span> holds = {};
  std::int64_t clock_ahead = 0;  // milliseconds the writer's clock is ahead of the check's
  bool whole_seconds = false;    // the file system keeps whole seconds of a file's time
};

// The status file under a writer that rewrites it in place as the clock goes on. Its status
// is that of the last version written by the clock's time, stamped as `writer` says; it reads
// the text that stands at its first read, and that reading takes kReadTime.
class ScriptedDump final : public ByteSource {
 public:
  ScriptedDump(const std::vector<Version>& versions, const Writer& writer, FakeClock& clock,
               bool regular)
      : versions_(versions), writer_(writer), clock_(clock), regular_(regular) {}

  bool is_open() const override { return true; }
  std::size_t Read(char* buffer, std::size_t size) override {
    if (!text_) {
      text_ = Current().text;
      clock_.Advance(kReadTime);
    }
    const std::size_t count = text_->copy(buffer, size, offset_);
    offset_ += count;
    return count;
  }
  platform::WriteHold HeldForWriting() override {
    if (!writer_.seen) {
      return platform::WriteHold::kUnknown;
    }
    for (const Span& span : writer_.holds) {
      if (kStart + span.from * kMs <= clock_.NowNanoseconds() &&
          clock_.NowNanoseconds() < kStart + span.until * kMs) {
        return platform::WriteHold::kHeld;
      }
    }
    return platform::WriteHold::kFree;
  }

 private:
  const Version& Current() const {
    const Version* current = &versions_.front();
    for (const Version& version : versions_) {
      if (kStart + version.at * kMs <= clock_.NowNanoseconds()) {
        current = &version;
      }
    }
    return *current;
  }
  std::optional<platform::FileStatus> LookUpStatus() override {
    const Version& current = Current();
    std::int64_t stamp = kStart + (current.at + writer_.clock_ahead) * kMs;
    if (writer_.whole_seconds) {
      stamp -= stamp % (1000 * kMs);
    }
    return platform::FileStatus{static_cast<std::int64_t>(current.text.size()), stamp, regular_};
  }

  const std::vector<Version>& versions_;
  const Writer& writer_;
  FakeClock& clock_;
  bool regular_;
  std::optional<std::string> text_;
  std::size_t offset_ = 0;
};

// A pipe or a FIFO in the dump's place, which its writer opens at `opens` (milliseconds after
// the check starts; never when nothing), then hands over each piece of `pieces` at its time,
// and closes at `closes` (never when nothing). A reading never waits: it takes what the writer
// has handed over and says why there was no more.
struct PipeScript {
  std::optional<std::int64_t> opens;
  std::vector<Version> pieces;
  std::optional<std::int64_t> closes;
};

class ScriptedPipe final : public ByteSource {
 public:
  ScriptedPipe(const PipeScript& script, FakeClock& clock) : script_(script), clock_(clock) {}

  bool is_open() const override { return true; }
  std::size_t Read(char* buffer, std::size_t size) override {
    return ReadWithoutWaiting(buffer, size);
  }
  std::size_t ReadWithoutWaiting(char* buffer, std::size_t size) override {
    std::string handed;
    for (const Version& piece : script_.pieces) {
      if (Came(piece.at)) {
        handed += piece.text;
      }
    }
    const std::size_t count = handed.copy(buffer, size, offset_);
    offset_ += count;
    if (count == size || (script_.closes && Came(*script_.closes))) {
      set_starved(Starved::kNo);
    } else {
      set_starved(script_.opens && Came(*script_.opens) ? Starved::kWriterIdle
                                                        : Starved::kNoWriter);
    }
    return count;
  }

 private:
  bool Came(std::int64_t at) const { return kStart + at * kMs <= clock_.NowNanoseconds(); }
  std::optional<platform::FileStatus> LookUpStatus() override {
    return platform::FileStatus{0, kStart - 10000 * kMs, false};
  }

  const PipeScript& script_;
  FakeClock& clock_;
  std::size_t offset_ = 0;
};

// The dump of the `n`th version: a value of its own, and a name no row has, whose message
// tells the reading it came from.
std::string Dump(int n) {
  return "Count     : " + std::to_string(n) + "\nWriter" + std::to_string(n) + "   : x\n";
}

// A writer that rewrites the dump every `every` milliseconds from `from` until `until`.
std::vector<Version> Rewrites(std::int64_t from, std::int64_t every, std::int64_t until) {
  std::vector<Version> versions;
  for (std::int64_t at = from; at < until; at += every) {
    versions.push_back({at, Dump(static_cast<int>(versions.size()) + 1)});
  }
  return versions;
}

// The first half of the `n`th version: what its writer has written when it stops half way.
std::string Half(int n) {
  const std::string dump = Dump(n);
  return dump.substr(0, dump.size() / 2);
}

std::vector<Version> Then(std::vector<Version> first, const std::vector<Version>& next) {
  first.insert(first.end(), next.begin(), next.end());
  return first;
}

// `times` pauses of `ms` milliseconds.
struct Pauses {
  std::int64_t ms;
  int times = 1;
};

// The pauses a case expects, one entry a pause, as the fake clock records them.
std::vector<std::int64_t> Expanded(const std::vector<Pauses>& runs) {
  std::vector<std::int64_t> pauses;
  for (const Pauses& run : runs) {
    pauses.insert(pauses.end(), static_cast<std::size_t>(run.times), run.ms * kMs);
  }
  return pauses;
}

// The value the check read for its one row, or nothing when it read no row.
std::optional<std::string> CountRead(const CheckOutcome& outcome) {
  if (outcome.rows.empty()) {
    return std::nullopt;
  }
  return outcome.rows.front().actual.value_or("");
}

struct Looked {
  CheckOutcome outcome;
  std::string messages;  // of the look that decided
  int looks = 0;
};

// A check of the dump as a fleet makes it: looked at without a pause and set aside while the
// looks cannot tell, looked at again once `clock` reaches the time the watch names, and a
// last time once 2 s have passed since the first look.
Looked LookAsAFleetDoes(const FileOpener& open, FakeClock& clock,
                        std::optional<std::int64_t> max_age) {
  DumpWatch watch;
  std::optional<std::int64_t> deadline;
  Looked looked;
  while (true) {
    const bool last = deadline && clock.NowNanoseconds() >= *deadline;
    MessageLog messages(MessageLog::kKeepAll);
    ComplianceCheck check(test::FakePaths(), {}, TimeZone::Fixed(0), messages, open,
                          std::make_unique<BorrowedClock>(clock));
    CheckSettings settings{kNow, max_age};
    settings.look = &watch;
    settings.last_look = last;
    looked.outcome = check.RunCheck(settings);
    ++looked.looks;
    if (!looked.outcome.set_aside) {
      looked.messages = test::Joined(messages);
      return looked;
    }
    if (last) {
      ADD_FAILURE() << "set aside on its last look";
      return looked;
    }
    deadline = deadline.value_or(clock.NowNanoseconds() + 2000 * kMs);
    const std::int64_t until = std::min(*deadline, watch.ready_at);
    if (until > clock.NowNanoseconds()) {
      clock.Pause(until - clock.NowNanoseconds());
    }
  }
}

// A dump is read once it has held still: a fresh one when it is 100 ms old, an empty one, or
// one that changed, once its status has held for 100 ms; a rewrite under the reader throws
// the reading away and reads again, up to four times; all the waiting comes to 2 s at most.
// A writer that the system sees holding the dump, before a reading or after it, is waited for
// until it lets go. A dump whose time tells no age (ahead of the clock, or whole seconds) is
// read at once when the system sees no writer, and when it cannot tell, read until two
// readings 100 ms apart agree.
TEST(StatusWait, ReadsTheDumpOnceItHoldsStill) {
  struct Case {
    const char* label;
    std::vector<Version> versions;
    std::vector<Pauses> pauses;
    FileState state;
    // The Count row's value as the check kept it; nothing when no row was kept.
    std::optional<std::string> count;
    std::string messages;  // kept and echoed alike
    int exit_status = 0;
    bool pipe = false;
    std::optional<std::int64_t> max_age = std::nullopt;  // seconds
    Writer writer = {};  // by default the system cannot tell, and stamps are the check's
  };
  const Case cases[] = {
      {"an old dump is read at once",
       {{-10000, Dump(1)}},
       {},
       FileState::kRead,
       "1",
       "Unknown Record: Writer1\n"},
      {"a fresh dump is waited for until it is 100 ms old",
       {{-30, Dump(1)}},
       {{70}},
       FileState::kRead,
       "1",
       "Unknown Record: Writer1\n"},
      {"a dump growing while waited for is watched until it holds for 100 ms",
       {{-30, Dump(1)}, {40, Dump(2)}},
       {{70}, {100}},
       FileState::kRead,
       "2",
       "Unknown Record: Writer2\n"},
      // Still empty once it held still, it is no dump and checks nothing.
      {"an empty dump is watched for 100 ms",
       {{-10000, ""}},
       {{100}},
       FileState::kEmpty,
       std::nullopt,
       "Status File Empty: status\n",
       65},
      {"an empty dump filled while watched is read once it holds",
       {{-10000, ""}, {50, Dump(1)}},
       {{100}, {100}},
       FileState::kRead,
       "1",
       "Unknown Record: Writer1\n"},
      {"a rewrite under the reader is rolled back and the dump read again",
       {{-10000, Dump(1)}, {5, Dump(2)}},
       {{100}},
       FileState::kRead,
       "2",
       "Unknown Record: Writer2\n"},
      {"a dump rewritten under four readings is changing",
       {{-10000, Dump(1)}, {5, Dump(2)}, {115, Dump(3)}, {225, Dump(4)}, {335, Dump(5)}},
       {{100, 3}},
       FileState::kChanging,
       std::nullopt,
       "Error Reading status\n",
       66},
      {"a dump that never holds still is changing after 2 s",
       Rewrites(-10, 50, 3000),
       {{90}, {100, 19}, {10}},
       FileState::kChanging,
       std::nullopt,
       "Error Reading status\n",
       66},
      {"the 2 s are shared by all the readings",
       Then({{-30, Dump(100)}}, Rewrites(75, 50, 3000)),
       {{70}, {100, 19}, {30}},
       FileState::kChanging,
       std::nullopt,
       "Error Reading status\n",
       66},
      {"a pipe is read once, as it comes",
       {{0, Dump(1)}, {5, Dump(2)}},
       {},
       FileState::kRead,
       "1",
       "Unknown Record: Writer1\n",
       0,
       true},
      // Once waited for until 100 ms past its time, which ran out the 2 s.
      {.label = "a quiet dump stamped 1.97 s ahead is read twice, 100 ms apart",
       .versions = {{-10000, Dump(1)}},
       .pauses = {{100}},
       .state = FileState::kRead,
       .count = "1",
       .messages = "Unknown Record: Writer1\n",
       .writer = {.clock_ahead = 11970}},
      // Once read at once, however far its writer was from done.
      {.label = "a dump being written on a clock an hour ahead is read until two readings agree",
       .versions = {{-10000, Dump(1)}, {50, ""}, {80, Half(2)}, {180, Dump(2)}},
       .pauses = {{100, 4}},
       .state = FileState::kRead,
       .count = "2",
       .messages = "Unknown Record: Writer2\n",
       .writer = {.clock_ahead = std::int64_t{3600} * 1000}},
      {.label = "a quiet dump stamped in whole seconds is read twice, 100 ms apart",
       .versions = {{-10000, Dump(1)}},
       .pauses = {{100}},
       .state = FileState::kRead,
       .count = "1",
       .messages = "Unknown Record: Writer1\n",
       .writer = {.whole_seconds = true}},
      // The rewrite keeps the size and, in whole seconds, the time: only the bytes tell.
      {.label = "a rewrite within the same second is seen in the bytes",
       .versions = {{-200, Dump(1)}, {50, Dump(2)}},
       .pauses = {{100, 2}},
       .state = FileState::kRead,
       .count = "2",
       .messages = "Unknown Record: Writer2\n",
       .writer = {.whole_seconds = true}},
      {.label = "readings that never agree are changing after 2 s",
       .versions = Rewrites(-10, 50, 3000),
       .pauses = {{100, 20}},
       .state = FileState::kChanging,
       .count = std::nullopt,
       .messages = "Error Reading status\n",
       .exit_status = 66,
       .writer = {.whole_seconds = true}},
      {.label = "an old dump that no writer holds is read at once",
       .versions = {{-10000, Dump(1)}},
       .pauses = {},
       .state = FileState::kRead,
       .count = "1",
       .messages = "Unknown Record: Writer1\n",
       .writer = {.seen = true}},
      {.label = "a fresh dump that no writer holds is waited for until it is 100 ms old",
       .versions = {{-30, Dump(1)}},
       .pauses = {{70}},
       .state = FileState::kRead,
       .count = "1",
       .messages = "Unknown Record: Writer1\n",
       .writer = {.seen = true}},
      {.label = "a quiet dump stamped 1.97 s ahead that no writer holds is read at once",
       .versions = {{-10000, Dump(1)}},
       .pauses = {},
       .state = FileState::kRead,
       .count = "1",
       .messages = "Unknown Record: Writer1\n",
       .writer = {.seen = true, .clock_ahead = 11970}},
      {.label = "a writer that holds a dump it is writing is waited for until it lets go",
       .versions = {{-10000, Dump(1)}, {-30, Half(2)}, {300, Dump(2)}},
       .pauses = {{50, 6}, {100}},
       .state = FileState::kRead,
       .count = "2",
       .messages = "Unknown Record: Writer2\n",
       .writer = {.seen = true, .holds = {{-30, 300}}}},
      // Half written 200 ms ago, its age passes it: the writer is seen after the reading.
      {.label = "a reading made while a writer paused half way is read again once it lets go",
       .versions = {{-10000, Dump(1)}, {-200, Half(2)}, {300, Dump(2)}},
       .pauses = {{50, 6}, {100}},
       .state = FileState::kRead,
       .count = "2",
       .messages = "Unknown Record: Writer2\n",
       .writer = {.seen = true, .holds = {{-200, 300}}}},
      {.label = "a writer whose clock is an hour ahead is waited for, then its dump read at once",
       .versions = {{-10000, Dump(1)}, {-200, Half(2)}, {300, Dump(2)}},
       .pauses = {{50, 6}},
       .state = FileState::kRead,
       .count = "2",
       .messages = "Unknown Record: Writer2\n",
       .writer = {.seen = true, .holds = {{-200, 300}}, .clock_ahead = std::int64_t{3600} * 1000}},
      {.label = "a writer that holds the dump past the 2 s has it held open",
       .versions = {{-10000, Dump(1)}, {-100, Half(2)}},
       .pauses = {{50, 40}},
       .state = FileState::kHeldOpen,
       .count = std::nullopt,
       .messages = "Error Reading status\n",
       .exit_status = 66,
       .writer = {.seen = true, .holds = {{-100, 5000}}}},
      // It opened the dump but had written nothing when the reading ended.
      {.label = "a writer that opens the dump during a reading has it read again once it lets go",
       .versions = {{-10000, Dump(1)}, {150, Dump(2)}},
       .pauses = {{50, 3}, {100}},
       .state = FileState::kRead,
       .count = "2",
       .messages = "Unknown Record: Writer2\n",
       .writer = {.seen = true, .holds = {{5, 150}}}},
      {"a dump older than the allowed age is not read",
       {{-3 * kDay, Dump(1)}},
       {},
       FileState::kTooOld,
       std::nullopt,
       "Status File Too Old: status\n",
       65,
       false,
       std::int64_t{2} * 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto clock = std::make_unique<FakeClock>();
    FakeClock& fake = *clock;
    const FileOpener open = [&](const std::string& path) -> std::unique_ptr<ByteSource> {
      if (path == "status") {
        return std::make_unique<ScriptedDump>(c.versions, c.writer, fake, !c.pipe);
      }
      return std::make_unique<test::TextSource>(path == "defs" ? "Count INT 100 0\n" : "");
    };
    test::StringOutput echo;
    MessageLog messages(MessageLog::kKeepAll, &echo);
    ComplianceCheck check(test::FakePaths(), {}, TimeZone::Fixed(0), messages, open,
                          std::move(clock));
    const CheckOutcome outcome = check.RunCheck({kNow, c.max_age});

    EXPECT_EQ(outcome.file(InputKind::kStatus).state, c.state);
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(fake.pauses, Expanded(c.pauses));
    EXPECT_EQ(CountRead(outcome), c.count);
    EXPECT_EQ(test::Joined(messages), c.messages);
    EXPECT_EQ(echo.text(), c.messages);

    // Looked at as a fleet looks at it, never paused on, the dump comes to the same.
    FakeClock looking;
    const FileOpener open_looked = [&](const std::string& path) -> std::unique_ptr<ByteSource> {
      if (path == "status") {
        return std::make_unique<ScriptedDump>(c.versions, c.writer, looking, !c.pipe);
      }
      return std::make_unique<test::TextSource>(path == "defs" ? "Count INT 100 0\n" : "");
    };
    const Looked looked = LookAsAFleetDoes(open_looked, looking, c.max_age);
    EXPECT_EQ(looked.outcome.file(InputKind::kStatus).state, c.state);
    EXPECT_EQ(looked.outcome.exit_status, c.exit_status);
    EXPECT_EQ(CountRead(looked.outcome), c.count);
    EXPECT_EQ(looked.messages, c.messages);
  }
}

// What kept a check from the dump is named for what it was: a writer that held the dump open,
// or a lease on it, past the 2 s is not a dump that changed; a pipe whose writer stopped half
// way is held open, and a FIFO that no writer opened has nothing to read. A lease that is let
// go in time, and a pipe's writer that comes late or pauses, are waited for.
TEST(StatusWait, NamesWhatKeptTheCheckFromTheDump) {
  struct Case {
    const char* label;
    std::vector<Pauses> pauses;
    FileState state;
    std::optional<std::string> reason;
    std::optional<std::string> count;
    int exit_status;
    std::vector<Version> versions = {{-10000, Dump(1)}};
    Writer writer = {};
    // Until then (milliseconds after the check starts) another process's lease refuses the
    // dump's opening.
    std::optional<std::int64_t> lease_until = std::nullopt;
    const PipeScript* pipe = nullptr;
    bool look = false;  // looked at as a fleet looks, rather than waited for
    bool set_aside = false;
  };
  const std::string half = Half(1);
  const std::string rest = Dump(1).substr(half.size());
  const PipeScript late = {25, {{25, Dump(1)}}, 25};
  const PipeScript paused = {0, {{0, half}, {500, rest}}, 500};
  const PipeScript stopped = {0, {{0, half}}, std::nullopt};
  const PipeScript unopened = {};
  const Case cases[] = {
      {.label = "a writer that holds the dump past the 2 s has it held open, not changing",
       .pauses = {{50, 40}},
       .state = FileState::kHeldOpen,
       .reason = "held open by a writer",
       .count = std::nullopt,
       .exit_status = 66,
       .versions = {{-10000, Dump(1)}, {-100, Half(2)}},
       .writer = {.seen = true, .holds = {{-100, 5000}}}},
      {.label = "a dump that never holds still is changing",
       .pauses = {{90}, {100, 19}, {10}},
       .state = FileState::kChanging,
       .reason = "changed while being read",
       .count = std::nullopt,
       .exit_status = 66,
       .versions = Rewrites(-10, 50, 3000)},
      {.label = "a lease let go within the 2 s is waited for",
       .pauses = {{50, 6}},
       .state = FileState::kRead,
       .reason = std::nullopt,
       .count = "1",
       .exit_status = 0,
       .lease_until = 300},
      {.label = "a lease kept past the 2 s has the dump held open",
       .pauses = {{50, 40}},
       .state = FileState::kHeldOpen,
       .reason = "held open by a writer",
       .count = std::nullopt,
       .exit_status = 66,
       .lease_until = 60000},
      // The others are checked first; the dump's turn comes again once they are done.
      {.label = "a leased dump in a fleet is set aside",
       .pauses = {},
       .state = FileState::kUnreadable,
       .reason = std::nullopt,
       .count = std::nullopt,
       .exit_status = 0,
       .lease_until = 60000,
       .look = true,
       .set_aside = true},
      {.label = "a pipe whose writer comes a moment late is read once it comes",
       .pauses = {{10, 3}},
       .state = FileState::kRead,
       .reason = std::nullopt,
       .count = "1",
       .exit_status = 0,
       .pipe = &late},
      {.label = "a pipe whose writer pauses half way is read on once it goes on",
       .pauses = {{10, 50}},
       .state = FileState::kRead,
       .reason = std::nullopt,
       .count = "1",
       .exit_status = 0,
       .pipe = &paused},
      {.label = "a pipe whose writer stops half way and keeps it open is held open",
       .pauses = {{10, 200}},
       .state = FileState::kHeldOpen,
       .reason = "held open by a writer",
       .count = std::nullopt,
       .exit_status = 66,
       .pipe = &stopped},
      {.label = "a FIFO that no writer opens gives no check",
       .pauses = {{10, 200}},
       .state = FileState::kUnreadable,
       .reason = "no writer within 2s",
       .count = std::nullopt,
       .exit_status = 66,
       .pipe = &unopened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto clock = std::make_unique<FakeClock>();
    FakeClock& fake = *clock;
    const FileOpener open = [&](const std::string& path) -> std::unique_ptr<ByteSource> {
      if (path != "status") {
        return std::make_unique<test::TextSource>(path == "defs" ? "Count INT 100 0\n" : "");
      }
      if (c.lease_until && fake.NowNanoseconds() < kStart + *c.lease_until * kMs) {
        return std::make_unique<test::UnopenedSource>(EWOULDBLOCK);
      }
      if (c.pipe) {
        return std::make_unique<ScriptedPipe>(*c.pipe, fake);
      }
      return std::make_unique<ScriptedDump>(c.versions, c.writer, fake, true);
    };
    MessageLog messages(MessageLog::kKeepAll);
    ComplianceCheck check(test::FakePaths(), {}, TimeZone::Fixed(0), messages, open,
                          std::move(clock));
    DumpWatch watch;
    CheckSettings settings{kNow, std::nullopt};
    settings.look = c.look ? &watch : nullptr;
    const CheckOutcome outcome = check.RunCheck(settings);

    EXPECT_EQ(outcome.set_aside, c.set_aside);
    EXPECT_EQ(outcome.file(InputKind::kStatus).state, c.state);
    EXPECT_EQ(outcome.file(InputKind::kStatus).reason, c.reason);
    EXPECT_EQ(outcome.exit_status, c.exit_status);
    EXPECT_EQ(fake.pauses, Expanded(c.pauses));
    EXPECT_EQ(CountRead(outcome), c.count);
    if (c.set_aside) {
      continue;
    }
    EXPECT_EQ(test::Joined(messages),
              c.count ? "Unknown Record: Writer1\n" : "Error Reading status\n");

    // Looked at as a fleet looks at it, it comes to the same.
    FakeClock looking;
    const FileOpener open_looked = [&](const std::string& path) -> std::unique_ptr<ByteSource> {
      if (path != "status") {
        return std::make_unique<test::TextSource>(path == "defs" ? "Count INT 100 0\n" : "");
      }
      if (c.lease_until && looking.NowNanoseconds() < kStart + *c.lease_until * kMs) {
        return std::make_unique<test::UnopenedSource>(EWOULDBLOCK);
      }
      if (c.pipe) {
        return std::make_unique<ScriptedPipe>(*c.pipe, looking);
      }
      return std::make_unique<ScriptedDump>(c.versions, c.writer, looking, true);
    };
    const Looked looked = LookAsAFleetDoes(open_looked, looking, std::nullopt);
    EXPECT_EQ(looked.outcome.file(InputKind::kStatus).state, c.state);
    EXPECT_EQ(looked.outcome.file(InputKind::kStatus).reason, c.reason);
    EXPECT_EQ(looked.outcome.exit_status, c.exit_status);
    EXPECT_EQ(CountRead(looked.outcome), c.count);
  }
}

// The sources a check reads the dump through know the size that the dump's own source saw, so
// that the reader sizes its first read by it, as it would reading the file itself; a dump that
// grew since is read to its end all the same, and one of no known size is read in blocks.
TEST(PacedSource, KnowsTheSizeItsSourceSawAndReadsPastIt) {
  const std::string text = "Count     : 1\nMode      : On\nState     : Ready\n";
  struct Case {
    const char* label;
    std::optional<platform::FileStatus> status;
    std::optional<std::int64_t> known;
  };
  const Case cases[] = {
      {"a file seen whole", platform::FileStatus{static_cast<std::int64_t>(text.size()), 0, true},
       static_cast<std::int64_t>(text.size())},
      {"a file that grew since it was seen", platform::FileStatus{5, 0, true}, 5},
      {"a pipe", platform::FileStatus{0, 0, false}, std::nullopt},
      {"nothing seen", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    test::TextSource in(text);
    if (c.status) {
      in.SetStatus(*c.status);
    }
    in.Status();
    FakeClock clock;
    StatusWait wait(clock);
    PacedSource paced(in, wait);
    HashingSource hashing(paced);
    EXPECT_EQ(paced.known_size(), c.known) << c.label;
    EXPECT_EQ(hashing.known_size(), c.known) << c.label;
    LineReader lines(hashing);
    std::vector<std::string> read;
    for (TextLine line{}; lines.Next(line);) {
      read.emplace_back(line.text);
    }
    EXPECT_EQ(read,
              (std::vector<std::string>{"Count     : 1", "Mode      : On", "State     : Ready"}))
        << c.label;
  }
}

}  // namespace
}  // namespace halvecote
