// The wait for a status file to hold still before it is read. The product rewrites its dump
// now and then, and a check that reads it half written would report values that were never
// the machine's: a dump written a moment ago may still be growing, and a dump truncated a
// moment ago can show its new size before its new time.
//
// One wait serves all the readings of a check: its pauses come to 2 seconds at most in all.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/byte_source.hpp"
#include "platform/clock.hpp"
#include "platform/system.hpp"

namespace halvecote {

// What a wait saw of a status file.
struct Stillness {
  // False when the file went on changing until the wait's time ran out: whatever a reading
  // found would be a dump half written.
  bool held = true;
  // True for a regular file, which is waited for and whose status is compared again after
  // the reading; false for a pipe, a FIFO or an input without a status, read once as it
  // comes, since it cannot be read again.
  bool settles = false;
  // The status the file held still at, or the one it had when it was not waited for; nothing
  // for an input without one.
  std::optional<platform::FileStatus> status;
};

class StatusWait {
 public:
  // Reads and pauses on `clock`, which must outlive the wait.
  explicit StatusWait(Clock& clock) : clock_(clock) {}

  // Waits until the open source `in` holds still. A dump last written less than 100 ms ago is
  // waited for until it is that old. An empty dump, and any dump once `rereading` (it changed
  // under the reading before), is watched until its status has held for a whole 100 ms
  // rather than trusted for the age of its time; so is one whose status changes while it is
  // waited for. A dump stamped more than 2 seconds in the future, by a wrong clock, is not
  // waited for.
  Stillness WaitUntilStill(ByteSource& in, bool rereading);

  // True when WaitUntilStill would pause before a first reading of `in`: a regular file that
  // is empty or was written less than 100 ms ago. A check of many dumps sets such a dump
  // aside and waits for all of them at once, after the others.
  bool WouldWait(ByteSource& in);

 private:
  Clock& clock_;
  std::int64_t waited_ = 0;  // nanoseconds paused so far, by every reading
};

}  // namespace halvecote
