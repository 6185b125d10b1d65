// The readers' one-line messages ("Unknown Record: ...") of one check. A dump of millions of
// unknown names gives millions of them, so only the first few are kept for the reports, with
// the number of the others; text mode also hands each line to its output as it comes, in its
// reader's turn, as it always printed them. A message may be as long as the longest line a
// reader takes, so the kept ones are also bounded by their text: once that would pass
// kKeptText, no more are kept, and the rest are counted too.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_output.hpp"

namespace halvecote {

// How many of the readers' messages a report keeps, in a single check and for each dump of a
// fleet alike; past that it counts them.
inline constexpr std::size_t kKeptMessages = 100;

class MessageLog {
 public:
  static constexpr std::size_t kKeepAll = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t kKeptText = std::size_t{4} << 20;  // 4 MiB

  // Keeps the first `keep` lines; writes every line to `echo` too when there is one.
  explicit MessageLog(std::size_t keep = kKeepAll, TextOutput* echo = nullptr)
      : keep_(keep), echo_(echo) {}

  // Adds the message `first` followed by `second`, without a line end.
  void WriteLine(std::string_view first, std::string_view second = {}) {
    if (echo_ != nullptr) {
      if (holding_) {
        held_.append(first).append(second).append("\n");
        if (held_.size() > kHoldLimit) {
          // Too much to hold for an unlikely rollback: it goes out as usual from here on.
          echo_->Write(held_);
          held_.clear();
          holding_ = false;
        }
      } else {
        echo_->WriteLine(first, second);
      }
    }
    if (!full_ && lines_.size() < keep_ && first.size() + second.size() <= kKeptText - kept_text_) {
      std::string& line = lines_.emplace_back(first);
      line.append(second);
      kept_text_ += line.size();
    } else {
      // Kept lines stay the first ones, without gaps: past the text's bound, none follow.
      full_ = true;
      ++omitted_;
    }
  }

  // From here on, lines are held back from the echo until Commit, so that a reading begun
  // again can take them back with Rollback.
  void Hold() {
    holding_ = echo_ != nullptr;
    mark_ = lines_.size();
    omitted_mark_ = omitted_;
    kept_text_mark_ = kept_text_;
    full_mark_ = full_;
  }
  void Commit() {
    if (holding_) {
      echo_->Write(held_);
    }
    held_.clear();
    holding_ = false;
  }
  // Forgets the lines written since Hold, unless they were too many to hold and went out.
  void Rollback() {
    lines_.resize(mark_);
    omitted_ = omitted_mark_;
    kept_text_ = kept_text_mark_;
    full_ = full_mark_;
    held_.clear();
    holding_ = false;
  }

  // The first lines written, in order, without line ends.
  const std::vector<std::string>& lines() const { return lines_; }
  // How many lines were written beyond those kept.
  std::size_t omitted() const { return omitted_; }

 private:
  static constexpr std::size_t kHoldLimit = std::size_t{64} * 1024;

  std::size_t keep_;
  TextOutput* echo_;
  std::vector<std::string> lines_;
  std::size_t omitted_ = 0;
  std::size_t kept_text_ = 0;  // bytes of the kept lines
  bool full_ = false;          // a line was left out for its text: so are all that follow
  bool holding_ = false;
  std::string held_;  // the echo's text since Hold
  std::size_t mark_ = 0;
  std::size_t omitted_mark_ = 0;
  std::size_t kept_text_mark_ = 0;
  bool full_mark_ = false;
};

}  // namespace halvecote
