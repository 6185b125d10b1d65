#include "check/status_wait.hpp"

#include <algorithm>

namespace halvecote {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
// A status file written this recently may still be being written: its writer's next line may
// be on its way.
constexpr std::int64_t kStillFor = kNanosecondsPerSecond / 10;
// The longest a check waits for a status file to hold still, in all.
constexpr std::int64_t kLongestWait = 2 * kNanosecondsPerSecond;

}  // namespace

bool StatusWait::WouldWait(ByteSource& in) {
  const std::optional<platform::FileStatus> status = in.Status();
  if (!status || !status->regular) {
    return false;
  }
  const std::int64_t age = clock_.NowNanoseconds() - status->modified;
  return status->size == 0 || (age < kStillFor && age >= -kLongestWait);
}

Stillness StatusWait::WaitUntilStill(ByteSource& in, bool rereading) {
  Stillness still;
  still.status = in.Status();
  still.settles = still.status && still.status->regular;
  if (!still.settles) {
    return still;
  }
  bool watch = rereading || still.status->size == 0;
  while (true) {
    // The age counts only for a file not watched, whose status has held so far.
    std::int64_t age = 0;
    if (!watch) {
      age = clock_.NowNanoseconds() - still.status->modified;
      if (age >= kStillFor || age < -kLongestWait) {
        break;  // still long enough, or stamped far in the future by a wrong clock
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
  return still;
}

}  // namespace halvecote
