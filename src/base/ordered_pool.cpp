#include "base/ordered_pool.hpp"

namespace halvecote {

std::thread StartThread(std::function<void()> body) { return std::thread(std::move(body)); }

OrderedPool::OrderedPool(unsigned workers, std::size_t window, const ThreadStarter& start)
    : window_(window) {
  const unsigned wanted = workers > 1 ? workers - 1 : 0;
  threads_.reserve(wanted);
  try {
    for (unsigned i = 0; i < wanted; ++i) {
      threads_.push_back(start([this] { ThreadLoop(); }));
    }
  } catch (const std::system_error& error) {
    // The system may refuse a thread (a process limit, say): the work still gets done, on
    // the threads there are and the caller's.
    start_error_ = error.code();
  } catch (...) {
    EndThreads();
    throw;
  }
}

OrderedPool::~OrderedPool() { EndThreads(); }

void OrderedPool::ThreadLoop() {
  std::unique_lock lock(mutex_);
  std::uint64_t served = 0;
  while (true) {
    changed_.wait(lock, [&] { return ending_ || runs_ != served; });
    if (ending_) {
      return;
    }
    served = runs_;
    lock.unlock();
    // share_ stays as it is until every thread is back from it.
    share_();
    lock.lock();
    if (--serving_ == 0) {
      changed_.notify_all();
    }
  }
}

void OrderedPool::Lend(std::function<void()> share) {
  if (threads_.empty()) {
    return;
  }
  const std::lock_guard lock(mutex_);
  share_ = std::move(share);
  serving_ = static_cast<unsigned>(threads_.size());
  ++runs_;
  changed_.notify_all();
}

void OrderedPool::WaitForShares() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return serving_ == 0; });
  share_ = nullptr;
}

void OrderedPool::EndThreads() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    changed_.notify_all();
  }
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

}  // namespace halvecote
