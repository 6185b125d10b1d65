#include "check/status_wait.hpp"

#include <algorithm>
#include <cerrno>

#include "base/duration.hpp"

namespace halvecote {

namespace {

using platform::WriteHold;

constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;
// A status file written this recently may still be being written: its writer's next line may
// be on its way. Two readings compared byte for byte are at least this far apart.
constexpr std::int64_t kStillFor = kNanosecondsPerSecond / 10;
// How often a writer seen holding the file is asked again whether it has let go.
constexpr std::int64_t kWriterPoll = kNanosecondsPerSecond / 20;
// How often a pipe that had nothing is read again: its writer may be a program just started,
// whose dump comes in moments.
constexpr std::int64_t kInputPoll = kNanosecondsPerSecond / 100;
// The longest a check waits for a status file to hold still, in all.
constexpr std::int64_t kLongestWait = 2 * kNanosecondsPerSecond;
// How far a file's time may lie ahead of the clock that the check reads and still be this
// machine's: Linux stamps a file on a finer clock than the coarse one the check reads, up to
// a tick (at most 10 ms) ahead of it.
constexpr std::int64_t kClockSlack = 20 * kNanosecondsPerMillisecond;

// Whether a file's time says how long ago it was written. Not when it lies in the future: the
// writer's clock is wrong, and it may be wrong by any amount. Nor when it falls on a whole
// second, as it always does on file systems that keep whole seconds only (FAT, NFS version 3,
// ext4 with small inodes): a dump written a moment ago then looks up to a second old. A fine
// time falls on a whole second once in hundreds of writes, which costs such a dump what a
// whole-second one costs.
bool TellsAge(const platform::FileStatus& status, std::int64_t now) {
  return status.modified <= now + kClockSlack && status.modified % kNanosecondsPerSecond != 0;
}

}  // namespace

namespace {

// Keeps what a look saw of `status`, to be looked at again from `ready_at`.
Stillness Later(Stillness still, DumpWatch& watch, std::int64_t now, std::int64_t ready_at) {
  watch.status = still.status;
  watch.seen_at = now;
  watch.ready_at = ready_at;
  still.later = true;
  return still;
}

}  // namespace

Stillness StatusWait::Look(ByteSource& in, DumpWatch& watch) {
  Stillness still;
  still.status = in.Status();
  still.settles = still.status && still.status->regular;
  if (!still.settles) {
    return still;  // read as it comes, as WaitUntilStill has it
  }
  const platform::FileStatus status = *still.status;
  const std::int64_t now = clock_.NowNanoseconds();
  // An old dump is read at once, and asked about a writer after the reading, as a single
  // check does it.
  if (!watch.status && !watch.watched && status.size != 0 && TellsAge(status, now) &&
      now - status.modified >= kStillFor) {
    return still;
  }
  const WriteHold hold = in.HeldForWriting();
  const bool changed = watch.status && *watch.status != status;
  if (changed) {
    watch.watched = true;
    watch.hash.reset();
  }
  watch.writer = hold == WriteHold::kHeld;
  if (watch.writer) {
    // Whatever was read before the writer came says nothing of what it leaves.
    watch.hash.reset();
    return Later(still, watch, now, now + kWriterPoll);
  }
  const bool tells_age = TellsAge(status, now);
  still.compare_bytes = hold == WriteHold::kUnknown && !tells_age;
  if (watch.watched || status.size == 0) {
    if (!watch.status || changed || now - watch.seen_at < kStillFor) {
      // Read all the same where the bytes must be compared: the reading the next look's is
      // compared with is then made already.
      if (still.compare_bytes && !watch.hash) {
        still.tentative = true;
        return still;
      }
      return Later(still, watch, now, now + kStillFor);
    }
  } else if (tells_age && now - status.modified < kStillFor) {
    return Later(still, watch, now, status.modified + kStillFor);
  }
  return still;
}

bool StatusWait::Believe(ByteSource& in, const Stillness& still, std::uint64_t hash,
                         DumpWatch& watch) {
  if (!still.settles) {
    return true;
  }
  const std::int64_t now = clock_.NowNanoseconds();
  if (!Unchanged(in, still)) {
    ++watch.changes;
    watch.watched = true;
    watch.hash.reset();
    watch.status = in.Status();
    watch.seen_at = now;
    watch.ready_at = now + kStillFor;
    return false;
  }
  if (!still.compare_bytes || (!still.tentative && watch.hash == hash)) {
    return true;
  }
  // The next look's reading is believed if it finds the same bytes, 100 ms on.
  watch.hash = hash;
  watch.watched = true;
  watch.status = still.status;
  watch.seen_at = now;
  watch.ready_at = now + kStillFor;
  return false;
}

void StatusWait::Refused(DumpWatch& watch) {
  const std::int64_t now = clock_.NowNanoseconds();
  watch.writer = true;
  watch.seen_at = now;
  watch.ready_at = now + kWriterPoll;
}

Stillness StatusWait::WaitUntilStill(ByteSource& in, bool rereading) {
  Stillness still;
  still.status = in.Status();
  still.settles = still.status && still.status->regular;
  if (!still.settles) {
    return still;
  }
  // A dump last written 100 ms ago or longer is read at once, as it always was. Whether a
  // writer holds it is asked after the reading (Unchanged), which throws the reading away if
  // one does; asking first as well would spare only that reading, when a writer has paused
  // that long, and would cost every check a question of its own.
  if (!rereading && still.status->size != 0) {
    const std::int64_t now = clock_.NowNanoseconds();
    if (TellsAge(*still.status, now) && now - still.status->modified >= kStillFor) {
      return still;
    }
  }
  WriteHold hold = in.HeldForWriting();
  if (hold == WriteHold::kHeld) {
    // A writer that holds the dump open may have stopped anywhere in it, for any time: what it
    // has written says nothing until it lets go.
    while (hold == WriteHold::kHeld) {
      if (!PauseForWriter()) {
        still.held = false;
        still.writer_held = true;
        return still;
      }
      hold = in.HeldForWriting();
    }
    still.status = in.Status();
  }
  bool watch = rereading || !still.status || still.status->size == 0;
  while (true) {
    // The age counts only for a file not watched, whose status has held so far.
    std::int64_t age = 0;
    if (!watch) {
      const std::int64_t now = clock_.NowNanoseconds();
      if (!TellsAge(*still.status, now)) {
        break;  // the writer's absence or the bytes decide
      }
      age = now - still.status->modified;
      if (age >= kStillFor) {
        break;
      }
    }
    if (waited_ >= kLongestWait) {
      still.held = false;
      break;
    }
    const std::int64_t pause = std::min(
        watch ? kStillFor : kStillFor - std::max<std::int64_t>(age, 0), kLongestWait - waited_);
    clock_.Pause(pause);
    waited_ += pause;
    const std::optional<platform::FileStatus> again = in.Status();
    const bool held = again == still.status;
    still.status = again;
    if (watch && held && pause >= kStillFor) {
      break;  // seen to hold still for the whole time
    }
    watch = watch || !held;
  }
  still.compare_bytes = still.held && still.status && hold == WriteHold::kUnknown &&
                        !TellsAge(*still.status, clock_.NowNanoseconds());
  return still;
}

bool StatusWait::Unchanged(ByteSource& in, const Stillness& still) {
  if (!still.settles) {
    return true;
  }
  // A writer that opened the file during the reading may not have written yet.
  return in.Status() == still.status && in.HeldForWriting() != WriteHold::kHeld;
}

bool StatusWait::PauseForWriter() { return PauseFor(kWriterPoll); }

bool StatusWait::PauseForInput() { return PauseFor(kInputPoll); }

bool StatusWait::PauseFor(std::int64_t nanoseconds) {
  if (waited_ >= kLongestWait) {
    return false;
  }
  const std::int64_t pause = std::min(nanoseconds, kLongestWait - waited_);
  clock_.Pause(pause);
  waited_ += pause;
  return true;
}

std::size_t PacedSource::Read(char* buffer, std::size_t size) {
  std::size_t total = 0;
  while (error() == 0) {
    total += in_.ReadWithoutWaiting(buffer + total, size - total);
    if (in_.error() != 0) {
      set_error(in_.error());
    } else if (total == size || in_.starved() == Starved::kNo) {
      break;
    } else if (!wait_.PauseForInput()) {
      gave_up_ = in_.starved();
      set_error(ETIMEDOUT);
    }
  }
  return total;
}

std::size_t HashingSource::Read(char* buffer, std::size_t size) {
  const std::size_t got = in_.Read(buffer, size);
  std::uint64_t hash = hash_;
  for (std::size_t i = 0; i < got; ++i) {
    hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211U;  // FNV's prime
  }
  hash_ = hash;
  if (in_.error() != 0) {
    set_error(in_.error());
  }
  return got;
}

}  // namespace halvecote
