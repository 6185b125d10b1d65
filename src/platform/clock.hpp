// The clock a check reads and pauses on while it waits for a status file to hold still. The
// program's is the system's (SystemClock); tests stand in a clock that they move themselves,
// so that waits of seconds take none and land on the nanosecond.
#pragma once

#include <cstdint>

#include "platform/system.hpp"

namespace halvecote {

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  Clock(Clock&&) = delete;
  Clock& operator=(Clock&&) = delete;
  virtual ~Clock() = default;

  // The wall clock, in nanoseconds since the epoch, comparable with FileStatus::modified.
  virtual std::int64_t NowNanoseconds() = 0;
  // Waits for about that many nanoseconds.
  virtual void Pause(std::int64_t nanoseconds) = 0;
};

// The system's wall clock and sleep.
class SystemClock final : public Clock {
 public:
  std::int64_t NowNanoseconds() override { return platform::NowNanoseconds(); }
  void Pause(std::int64_t nanoseconds) override { platform::Pause(nanoseconds); }
};

// Another clock, lent: for checks that share one, as a fleet's do. It must outlive this one.
class BorrowedClock final : public Clock {
 public:
  explicit BorrowedClock(Clock& clock) : clock_(clock) {}
  std::int64_t NowNanoseconds() override { return clock_.NowNanoseconds(); }
  void Pause(std::int64_t nanoseconds) override { clock_.Pause(nanoseconds); }

 private:
  Clock& clock_;
};

}  // namespace halvecote
