// Work spread over several threads whose results come back in the order the work was given:
// the caller sees what a plain loop over the items would give, result by result, while up to
// `workers` items are worked on at once. At most `window` items, counted from the one whose
// result the caller waits for, are worked on or wait to be handed over, so memory stays flat
// however many items there are and however slow one of them is.
//
// The calling thread is one of the workers: it hands over the next result as soon as it is
// done and works on an item while it is not. A pool whose threads could not be started thus
// still does all the work, on the calling thread alone, in the same order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace halvecote {

// Starts a thread that runs `body`, or throws std::system_error when the system cannot make
// one, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;
// The system's threads.
std::thread StartThread(std::function<void()> body);

namespace pool_detail {

// One run's items and results, shared by the workers under one lock.
//
// A thread is woken only when what it waits for has come: the caller when the result it is
// to hand over next is done (never for a later one, which it takes with it when it wakes), a
// worker when there is room to claim an item or the run is over. The caller takes every
// result that is done in one go, so a worker finishing in turn costs it one wake-up and one
// hold of the lock however many results were waiting.
template <typename Item, typename Result, typename Next, typename Work>
class OrderedRun {
 public:
  OrderedRun(std::size_t window, Next& next, Work& work)
      : window_(window > 0 ? window : 1), next_(next), work_(work) {}

  // A started thread's share: items until none is left or the run stops.
  void Serve() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (!stopped_ && !listed_all_ && !HasRoom()) {
        ++waiting_for_room_;
        room_.wait(lock, [&] { return stopped_ || listed_all_ || HasRoom(); });
        --waiting_for_room_;
      }
      if (stopped_ || listed_all_) {
        return;
      }
      ClaimAndWork(lock);
    }
  }

  // The calling thread's share: every result handed to `take` in order, and items worked on
  // while the next result is not done. Rethrows the first failure in the items' order, once
  // the results before it are handed over.
  template <typename Take>
  void HandOver(Take& take) {
    std::vector<Result> batch;
    std::unique_lock lock(mutex_);
    while (true) {
      if (!slots_.empty() && slots_.front().done) {
        std::exception_ptr failure;
        while (!slots_.empty() && slots_.front().done && !failure) {
          Slot& slot = slots_.front();
          failure = slot.failure;
          if (!failure) {
            batch.push_back(std::move(*slot.result));
          }
          slots_.pop_front();
          ++first_;
        }
        if (failure) {
          stopped_ = true;
          room_.notify_all();
        }
        // Until they are taken, the results count against the window as they did in it.
        handing_ = batch.size();
        lock.unlock();
        for (Result& result : batch) {
          take(std::move(result));
        }
        batch.clear();
        if (failure) {
          std::rethrow_exception(failure);
        }
        lock.lock();
        handing_ = 0;
        if (waiting_for_room_ > 0) {
          room_.notify_all();
        }
      } else if (!stopped_ && !listed_all_ && HasRoom()) {
        ClaimAndWork(lock);
      } else if (listed_all_ && slots_.empty()) {
        return;
      } else {
        // The first slot is claimed and not done: its worker wakes this thread.
        caller_waiting_ = true;
        next_done_.wait(lock, [&] { return slots_.front().done; });
        caller_waiting_ = false;
      }
    }
  }

  // Lets every worker go once its item is done; no item is claimed after this.
  void Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }

 private:
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    bool done = false;
  };

  bool HasRoom() const { return slots_.size() + handing_ < window_; }

  // Wakes the caller when the item numbered `number`, just done, is the one it waits for.
  void Finish(std::uint64_t number) {
    if (number == first_ && caller_waiting_) {
      next_done_.notify_one();
    }
  }

  // Takes the next item, under the lock, and works on it without. A failure of `next` stands
  // where its item would have, after every item claimed before it.
  void ClaimAndWork(std::unique_lock<std::mutex>& lock) {
    Item item{};
    bool got = false;
    try {
      got = next_(item);
    } catch (...) {
      slots_.push_back({std::nullopt, std::current_exception(), true});
      Finish(first_ + slots_.size() - 1);
    }
    if (!got) {
      listed_all_ = true;
      room_.notify_all();
      return;
    }
    const std::uint64_t number = first_ + slots_.size();
    slots_.emplace_back();
    lock.unlock();
    std::optional<Result> result;
    std::exception_ptr failure;
    try {
      result.emplace(work_(std::move(item)));
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    Slot& slot = slots_[static_cast<std::size_t>(number - first_)];
    slot.result = std::move(result);
    slot.failure = failure;
    slot.done = true;
    Finish(number);
  }

  const std::size_t window_;
  Next& next_;
  Work& work_;
  std::mutex mutex_;
  std::condition_variable next_done_;  // the caller's: the first slot is done
  std::condition_variable room_;       // the workers': room in the window, or the run is over
  std::deque<Slot> slots_;             // from the first result not yet handed over, in order
  std::uint64_t first_ = 0;            // the number of the first slot's item
  std::size_t handing_ = 0;            // results out of the slots, not yet all taken
  unsigned waiting_for_room_ = 0;
  bool caller_waiting_ = false;
  bool listed_all_ = false;  // `next` has given its last item
  bool stopped_ = false;     // a failure, or the caller's, ends the run
};

}  // namespace pool_detail

class OrderedPool {
 public:
  // Starts `workers - 1` threads, as many as `start` can make: the calling thread is the
  // other worker (0 workers count as 1). Each run holds at most `window` results (at least 1).
  OrderedPool(unsigned workers, std::size_t window, const ThreadStarter& start = StartThread);
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;
  // Ends the threads, which are idle between runs.
  ~OrderedPool();

  // The workers there are, the calling thread included: fewer than asked when a thread could
  // not be started.
  unsigned workers() const { return static_cast<unsigned>(threads_.size()) + 1; }
  // Why the first thread that could not be started was not; no error when all were.
  std::error_code start_error() const { return start_error_; }

  // Calls `work` on each item that `next` gives (next(item) fills an Item and says whether
  // there was one; it is called on one worker at a time, in turn) and `take` on each result,
  // on the calling thread, in the order of the items. An exception from `next` or `work` is
  // rethrown here once the results before its item are taken, and the rest are dropped; one
  // from `take` is rethrown at once. No worker is busy with the run when Run returns or
  // throws.
  template <typename Item, typename Next, typename Work, typename Take>
  void Run(Next&& next, Work&& work, Take&& take) {
    using Result = std::decay_t<std::invoke_result_t<Work&, Item&&>>;
    using State = pool_detail::OrderedRun<Item, Result, std::remove_reference_t<Next>,
                                          std::remove_reference_t<Work>>;
    State run(window_, next, work);
    // Whatever ends the run, its state outlives every thread's share of it.
    struct Reclaim {
      OrderedPool& pool;
      State& lent;
      ~Reclaim() {
        lent.Stop();
        pool.WaitForShares();
      }
    };
    Lend([&run] { run.Serve(); });
    const Reclaim reclaim{*this, run};
    run.HandOver(take);
  }

 private:
  // Each thread, between runs: waits for a run to serve.
  void ThreadLoop();
  // Gives every thread `share` to run once.
  void Lend(std::function<void()> share);
  // Waits until every thread has returned from its share.
  void WaitForShares();
  void EndThreads();

  std::size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> share_;  // the present run's, for the threads
  std::uint64_t runs_ = 0;       // how many runs have been lent
  unsigned serving_ = 0;         // threads that have not yet returned from the present share
  bool ending_ = false;
  std::vector<std::thread> threads_;
  std::error_code start_error_;
};

}  // namespace halvecote
