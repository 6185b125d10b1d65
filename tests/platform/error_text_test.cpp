#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.hpp"

namespace halvecote::platform {
namespace {

// The fleet's workers name the reasons of their failures at once: each must get its own
// error's text whole, the system's, never one that another thread asked for in the same
// moment. Errors that the C library knows no text for make it build one, where a buffer
// shared between threads would show.
TEST(ErrorText, EachThreadGetsItsOwnErrorsText) {
  std::vector<int> errors = {ENOENT, EACCES, EIO, ENOSPC, EISDIR, ENXIO};
  for (int unknown = 0; unknown < 10; ++unknown) {
    errors.push_back(100000 + unknown);
  }
  std::vector<std::string> texts;
  for (const int error : errors) {
    texts.push_back(ErrorText(error));
    // The text the system gives, asked while no other thread asks.
    EXPECT_EQ(texts.back(), std::strerror(error));
  }
  std::vector<std::vector<std::string>> wrong(errors.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 2000; ++round) {
        if (std::string text = ErrorText(errors[i]); text != texts[i] && wrong[i].size() < 3) {
          wrong[i].push_back(std::move(text));
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (std::size_t i = 0; i < errors.size(); ++i) {
    EXPECT_TRUE(wrong[i].empty()) << errors[i] << ": " << texts[i] << " became " << wrong[i][0];
  }
}

}  // namespace
}  // namespace halvecote::platform
