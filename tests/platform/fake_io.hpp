// Inputs and outputs held in memory for tests and fuzzers, in place of files: the readers are
// fed strings, reading can be made to fail part way or the file to be missing, and what the
// program writes is kept to be read back.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/byte_source.hpp"
#include "platform/text_output.hpp"

namespace halvecote::test {

// Reads `text`, which must outlive the source. It has no status unless the test gives it one,
// so a check reads it once, without waiting for it to hold still; who may write it is
// unknown unless the test says.
class TextSource : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}

  // Says who may write the text as a file, and the folder it would be in, the only part of
  // its way that others might change: every user, as a mode says on POSIX.
  void SetWriteAccess(platform::OthersMayWrite file, platform::OthersMayWrite folder) {
    writable_ = file;
    path_writable_ = {folder, {}};
    if (folder == platform::OthersMayWrite::kYes) {
      path_writable_.parts.push_back(
          {platform::WritablePart::Kind::kFolder, "", EveryUser("mode 0777")});
    }
  }
  static platform::Writers EveryUser(std::string why) {
    platform::Writers writers;
    writers.who = "every user";
    writers.why = std::move(why);
    writers.mode_writable = true;
    return writers;
  }
  // Gives the text the status of a file, which a check then waits on as it would on the file.
  void SetStatus(const platform::FileStatus& status) { status_ = status; }

  platform::WriteAccess WritableByOthers() override {
    return {writable_, writable_ == platform::OthersMayWrite::kYes ? EveryUser("mode 0666")
                                                                   : platform::Writers{}};
  }
  platform::PathAccess PathWritableByOthers(platform::PathWalks& /*walks*/) override {
    return path_writable_;
  }

  bool is_open() const override { return true; }
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, text_.size());
    if (count > 0) {  // an empty view may have no data pointer at all
      std::memcpy(buffer, text_.data(), count);
      text_.remove_prefix(count);
    }
    if (count < size && fails_) {
      set_error(EIO);
    }
    return count;
  }

 protected:
  TextSource(std::string_view text, bool fails) : text_(text), fails_(fails) {}

 private:
  std::optional<platform::FileStatus> LookUpStatus() override { return status_; }

  std::string_view text_;
  bool fails_ = false;  // the text ends in a failing read rather than the end of the input
  platform::OthersMayWrite writable_ = platform::OthersMayWrite::kUnknown;
  platform::PathAccess path_writable_;
  std::optional<platform::FileStatus> status_;
};

// Reads the first `fail_after` bytes of `text`, then fails as a file whose reading breaks off
// (with errno EIO), so tests reach the readers' handling of a failed read.
class FailingSource final : public TextSource {
 public:
  FailingSource(std::string_view text, std::size_t fail_after)
      : TextSource(text.substr(0, std::min(fail_after, text.size())), true) {}
};

// A file that could not be opened, for the reason `error` (an errno value).
class UnopenedSource final : public ByteSource {
 public:
  explicit UnopenedSource(int error) { set_error(error); }

  bool is_open() const override { return false; }
  std::size_t Read(char* /*buffer*/, std::size_t /*size*/) override { return 0; }

 private:
  std::optional<platform::FileStatus> LookUpStatus() override { return std::nullopt; }
};

// Keeps everything written.
class StringOutput final : public TextOutput {
 public:
  // Everything written so far, what is still buffered included.
  const std::string& text() {
    Flush();
    return text_;
  }

 private:
  int Deliver(std::string_view text) override {
    text_.append(text);
    return 0;
  }

  std::string text_;
};

}  // namespace halvecote::test
