// The wait for a status file to hold still before it is read. The product rewrites its dump
// now and then, and a check that reads it half written would report values that were never
// the machine's: a dump written a moment ago may still be growing, and a dump truncated a
// moment ago can show its new size before its new time.
//
// What says that a dump is whole:
//   1. the system: no process holds the file open for writing (platform::WriteHoldOf), asked
//      after every reading and, unless the dump was last written 100 ms ago or longer, before
//      it too. A writer seen holding the dump is waited for until it lets go, however long it
//      pauses, and a reading made while it held it is thrown away;
//   2. the file's time, when it can tell an age: a dump last written 100 ms ago is taken to be
//      done, as writers that close the file between their writes may pause briefly;
//   3. the bytes, when neither can tell (the system cannot be asked, and the file's time lies
//      in the future or falls on a whole second, as on file systems that keep whole seconds
//      only): two readings at least 100 ms apart must find the same bytes.
// Whatever a reading found is also thrown away when the file's status changed under it.
//
// A pipe, a FIFO or a device is read once, as its writer hands it over (PacedSource): while
// the writer has written nothing more, the reading pauses and goes on.
//
// One wait serves all the readings of a check, and the opening of the dump that another
// process holds a lease on: its pauses come to 2 seconds at most in all. A writer that still
// holds the dump when they are up has kept the check from it, which is not the same as a dump
// that went on changing.
//
// A check of many dumps makes the same decisions without pausing (Look, Believe): each look
// says when the next can tell more, and what it saw is kept for that one (DumpWatch), so that
// the fleet pauses once for all its dumps rather than once a dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/byte_source.hpp"
#include "platform/clock.hpp"
#include "platform/system.hpp"

namespace halvecote {

// What a wait saw of a status file.
struct Stillness {
  // False when the file went on changing, or a writer held it, until the wait's time ran out:
  // whatever a reading found would be a dump half written.
  bool held = true;
  // With `held` false: it was a writer holding the dump open that the time ran out on.
  bool writer_held = false;
  // True for a regular file, which is waited for and whose status is compared again after
  // the reading; false for a pipe, a FIFO or an input without a status, read once as it
  // comes, since it cannot be read again.
  bool settles = false;
  // The status the file held still at, or the one it had when it was not waited for; nothing
  // for an input without one.
  std::optional<platform::FileStatus> status;
  // True when neither the system nor the file's time can say that the dump is whole: a reading
  // is then believed only if it found the same bytes (HashingSource) as the reading before,
  // which the wait put at least 100 ms earlier.
  bool compare_bytes = false;
  // Look's alone: the dump is not to be read now but looked at again from the watch's
  // ready_at.
  bool later = false;
  // Look's alone: the reading is made only to have one to compare the next one with.
  bool tentative = false;
};

// What the looks at a dump that is not waited for (StatusWait::Look) have seen of it, from
// one look to the next. Plain values, so that a fleet can keep it beside the dump's path.
struct DumpWatch {
  std::optional<platform::FileStatus> status;  // as the last look saw it
  std::int64_t seen_at = 0;                    // the clock when it did
  // The clock from which the next look can tell more than the last.
  std::int64_t ready_at = 0;
  // The dump's status must be seen to hold still for 100 ms before it is read: it is empty,
  // it changed while it was looked at, or a reading of it was thrown away.
  bool watched = false;
  // The last reading's hash, when it is to be compared with the next reading's, both made
  // while the status stood at `status`.
  std::optional<std::uint64_t> hash;
  int changes = 0;  // readings that the dump changed under
  // A writer held the dump open, or a lease kept it from opening, at the last look.
  bool writer = false;
};

class StatusWait {
 public:
  // Reads and pauses on `clock`, which must outlive the wait.
  explicit StatusWait(Clock& clock) : clock_(clock) {}

  // Waits until the open source `in` holds still. A dump last written 100 ms ago or longer is
  // read at once, without a question. Otherwise a dump that a writer holds open is waited for
  // until the writer lets go, and a dump last written less than 100 ms ago until it is that
  // old. An empty dump, and any dump once `rereading` (the reading before was
  // thrown away), is watched until its status has held for a whole 100 ms rather than trusted
  // for the age of its time; so is one whose status changes while it is waited for. A dump
  // whose time tells no age (in the future, or a whole second) is not waited for by its age:
  // read at once when no writer holds it, or compared byte for byte when the system cannot
  // tell.
  Stillness WaitUntilStill(ByteSource& in, bool rereading);

  // True when a reading of `in`, begun once it held still at `still`, may be believed as far as
  // the system tells: the open file's status is the same, and no writer has opened it since.
  // A dump renamed over the one being read leaves the open file as it was; one rewritten in
  // place does not. Always true for an input that does not settle.
  bool Unchanged(ByteSource& in, const Stillness& still);

  // One look at a dump that a check of many dumps looks at without pausing on it: rather than
  // wait, the look says when the dump should be looked at again (`later`, from
  // `watch.ready_at`), having kept in `watch` what it saw. The fleet looks at every dump set
  // aside so again together, after one pause for them all. Otherwise the dump is to be read
  // now, as WaitUntilStill's stillness would have it read, and the reading Believed or not.
  //
  // The first look (an empty `watch`) reads an old dump at once, as WaitUntilStill does. A
  // later look goes on from what the looks before it saw: a status seen again unchanged after
  // 100 ms has held still for those 100 ms, and a reading whose bytes must be compared is
  // compared with the one the look before kept. A dump that must be watched and whose bytes
  // must be compared is read at its first look all the same, so that the next look has a
  // reading to compare with once the status has held.
  Stillness Look(ByteSource& in, DumpWatch& watch);
  // After a look's reading of `in` (hashed to `hash` when the look said compare_bytes):
  // whether it may be believed. When not, `watch` says when to look again; a reading thrown
  // away because the dump changed under it counts in `watch.changes`.
  bool Believe(ByteSource& in, const Stillness& still, std::uint64_t hash, DumpWatch& watch);
  // A look that the dump's opening refused, for a lease another process holds on it: look
  // again in 50 ms, as a single check asks again.
  void Refused(DumpWatch& watch);

  // Pauses before the dump is asked again about a writer that holds it (a lease that kept it
  // from opening, say); false, without a pause, once the wait's time has run out.
  bool PauseForWriter();
  // Pauses before a pipe, a FIFO or a device is read again for what its writer writes next;
  // false, without a pause, once the wait's time has run out.
  bool PauseForInput();

 private:
  // Pauses for `nanoseconds`, or what is left of the wait's time when that is less; false
  // when none is left.
  bool PauseFor(std::int64_t nanoseconds);

  Clock& clock_;
  std::int64_t waited_ = 0;  // nanoseconds paused so far, by every reading
};

// A source read through another, `in`, that waits on a StatusWait for a pipe, a FIFO or a
// device whose writer has nothing more yet, rather than on the system for as long as the
// writer likes. Once the wait's time has run out, the reading fails (ETIMEDOUT) and
// gave_up() says how the input was starved. Its status is the other's.
class PacedSource final : public ByteSource {
 public:
  // Reads `in` and pauses on `wait`, which must outlive it.
  PacedSource(ByteSource& in, StatusWait& wait) : in_(in), wait_(wait) { KnowSizeOf(in); }

  bool is_open() const override { return in_.is_open(); }
  std::size_t Read(char* buffer, std::size_t size) override;

  // How `in` was starved when the wait's time ran out; kNo while it has not.
  Starved gave_up() const { return gave_up_; }

 private:
  std::optional<platform::FileStatus> LookUpStatus() override { return in_.Status(); }

  ByteSource& in_;
  StatusWait& wait_;
  Starved gave_up_ = Starved::kNo;
};

// A source read through another, hashing the bytes as they go by (64-bit FNV-1a), so that two
// readings of a file can be compared without keeping either. Its status is the other's.
class HashingSource final : public ByteSource {
 public:
  // Reads `in`, which must outlive it.
  explicit HashingSource(ByteSource& in) : in_(in) { KnowSizeOf(in); }

  bool is_open() const override { return in_.is_open(); }
  std::size_t Read(char* buffer, std::size_t size) override;

  // The hash of the bytes read so far.
  std::uint64_t hash() const { return hash_; }

 private:
  std::optional<platform::FileStatus> LookUpStatus() override { return in_.Status(); }

  ByteSource& in_;
  std::uint64_t hash_ = 14695981039346656037U;  // FNV-1a's offset basis: the empty input's
};

}  // namespace halvecote
