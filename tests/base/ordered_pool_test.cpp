#include "base/ordered_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace halvecote {
namespace {

// Starts at most `allowed` threads, then fails as a system out of threads does.
ThreadStarter LimitedStarter(unsigned allowed, unsigned& started) {
  return [allowed, &started](std::function<void()> body) {
    if (started == allowed) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    ++started;
    return std::thread(std::move(body));
  };
}

TEST(OrderedPool, HandsOverEveryResultInOrderOrStopsAtTheFirstFailure) {
  constexpr unsigned kAny = 100;
  struct Case {
    const char* name;
    unsigned workers;
    std::size_t window;
    int items;
    std::optional<int> work_fails_at;  // the item whose work throws
    std::optional<int> next_fails_at;  // where the list of items throws instead of giving one
    unsigned threads_allowed = kAny;   // how many threads the system lets the pool start
  };
  const Case cases[] = {
      {"one worker", 1, 4, 20, {}, {}},
      {"four workers", 4, 8, 200, {}, {}},
      {"a window of one", 4, 1, 50, {}, {}},
      {"a window of none counts as one", 3, 0, 10, {}, {}},
      {"more workers than items", 8, 64, 3, {}, {}},
      {"no items", 4, 8, 0, {}, {}},
      {"no workers counts as one", 0, 4, 5, {}, {}},
      // Failures
      {"the first item fails", 4, 8, 30, 0, {}},
      {"an item in the middle fails", 4, 8, 30, 17, {}},
      {"the last item fails", 4, 8, 30, 29, {}},
      {"an item fails on one worker", 1, 8, 30, 5, {}},
      {"the list fails", 4, 8, 30, {}, 12},
      {"the list fails at once", 4, 8, 30, {}, 0},
      {"an item fails before the list does", 4, 8, 30, 7, 12},
      // Threads the system will not make
      {"no thread can be started", 4, 8, 100, {}, {}, 0},
      {"one thread of three can be started", 4, 8, 100, {}, {}, 1},
      {"an item fails with no thread", 4, 8, 30, 9, {}, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    unsigned started = 0;
    OrderedPool pool(test.workers, test.window,
                     test.threads_allowed == kAny ? ThreadStarter(StartThread)
                                                  : LimitedStarter(test.threads_allowed, started));
    const unsigned wanted = std::max(test.workers, 1U);
    const unsigned expected_workers = std::min(wanted, test.threads_allowed + 1);
    EXPECT_EQ(pool.workers(), expected_workers);
    EXPECT_EQ(pool.start_error() == std::errc::resource_unavailable_try_again,
              expected_workers < wanted);
    EXPECT_EQ(!pool.start_error(), expected_workers == wanted);

    std::mutex next_mutex;  // only to catch `next` called by two workers at once
    int given = 0;
    std::vector<std::string> taken;
    std::optional<std::string> failure;
    try {
      pool.Run<int>(
          [&](int& item) {
            const std::unique_lock lock(next_mutex, std::try_to_lock);
            EXPECT_TRUE(lock.owns_lock()) << "next called on two workers at once";
            if (test.next_fails_at == given) {
              throw std::runtime_error("list " + std::to_string(given));
            }
            if (given == test.items) {
              return false;
            }
            item = given++;
            return true;
          },
          [&](int item) {
            if (test.work_fails_at == item) {
              throw std::runtime_error("item " + std::to_string(item));
            }
            return std::to_string(item * item);
          },
          [&](std::string result) { taken.push_back(std::move(result)); });
    } catch (const std::runtime_error& error) {
      failure = error.what();
    }

    // What a plain loop over the items gives.
    std::vector<std::string> expected;
    std::optional<std::string> expected_failure;
    for (int item = 0;; ++item) {
      if (test.next_fails_at == item) {
        expected_failure = "list " + std::to_string(item);
        break;
      }
      if (item == test.items) {
        break;
      }
      if (test.work_fails_at == item) {
        expected_failure = "item " + std::to_string(item);
        break;
      }
      expected.push_back(std::to_string(item * item));
    }
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(failure, expected_failure);
  }
}

// Results finished out of order still come in order: the first item is held until the fourth
// is done, and later results wait meanwhile, never more than the window besides the one being
// taken.
TEST(OrderedPool, HoldsLaterResultsUntilTheEarlierOnesAreDone) {
  for (const std::size_t window : {std::size_t{4}, std::size_t{6}, std::size_t{64}}) {
    SCOPED_TRACE(window);
    OrderedPool pool(4, window);
    std::promise<void> fourth_done;
    std::shared_future<void> fourth = fourth_done.get_future().share();
    std::mutex mutex;
    std::vector<int> finished;
    std::atomic<std::size_t> held = 0;  // results made and not yet taken, or being made
    std::size_t most_held = 0;
    int given = 0;
    std::vector<int> taken;
    pool.Run<int>(
        [&](int& item) {
          if (given == 40) {
            return false;
          }
          item = given++;
          return true;
        },
        [&](int item) {
          const std::size_t now_held = ++held;
          {
            const std::lock_guard lock(mutex);
            most_held = std::max(most_held, now_held);
          }
          if (item == 0) {
            fourth.wait();
          }
          const std::lock_guard lock(mutex);
          finished.push_back(item);
          if (item == 3) {
            fourth_done.set_value();
          }
          return item;
        },
        [&](int result) {
          --held;
          taken.push_back(result);
        });
    std::vector<int> in_order(40);
    std::iota(in_order.begin(), in_order.end(), 0);
    EXPECT_EQ(taken, in_order);
    ASSERT_GE(finished.size(), 4U);
    EXPECT_LT(std::find(finished.begin(), finished.end(), 3),
              std::find(finished.begin(), finished.end(), 0));
    EXPECT_LE(most_held, window + 1);
  }
}

// The work is spread over the threads and the caller; with one worker, or no thread to be
// had, the caller does it all.
TEST(OrderedPool, WorksOnTheCallingThreadWithoutThreads) {
  struct Case {
    const char* name;
    unsigned workers;
    unsigned threads_allowed;
  };
  const Case cases[] = {
      {"one worker", 1, 8},
      {"no thread can be started", 4, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    unsigned started = 0;
    OrderedPool pool(test.workers, 8, LimitedStarter(test.threads_allowed, started));
    EXPECT_EQ(started, 0U);
    std::set<std::thread::id> workers;
    int given = 0;
    pool.Run<int>(
        [&](int& item) {
          item = given++;
          return item < 50;
        },
        [&](int item) {
          workers.insert(std::this_thread::get_id());
          return item;
        },
        [](int /*result*/) {});
    EXPECT_EQ(workers, std::set<std::thread::id>{std::this_thread::get_id()});
  }
}

// A pool serves one run after another on the same threads, and a run that ends in a failure
// of its caller leaves no worker busy with it.
TEST(OrderedPool, ServesRunAfterRunAndOutlivesAFailingTake) {
  unsigned started = 0;
  OrderedPool pool(3, 8, LimitedStarter(8, started));
  EXPECT_EQ(started, 2U);
  std::atomic<int> working = 0;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    int given = 0;
    std::vector<int> taken;
    bool threw = false;
    try {
      pool.Run<int>(
          [&](int& item) {
            item = given++;
            return item < 100;
          },
          [&](int item) {
            ++working;
            if (run == 1) {
              // Long enough that a worker is still at it when the take fails.
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            --working;
            return item;
          },
          [&](int result) {
            if (run == 1 && result == 10) {
              throw std::runtime_error("take");
            }
            taken.push_back(result);
          });
    } catch (const std::runtime_error&) {
      threw = true;
    }
    EXPECT_EQ(threw, run == 1);
    EXPECT_EQ(working.load(), 0);
    EXPECT_EQ(taken.size(), run == 1 ? 10U : 100U);
    for (std::size_t i = 0; i < taken.size(); ++i) {
      ASSERT_EQ(taken[i], static_cast<int>(i));
    }
  }
  EXPECT_EQ(started, 2U);
}

}  // namespace
}  // namespace halvecote
