/*
 * Runs jobs on a fixed set of threads, each owning one memory block for its whole life. run() puts
 * a Job that lives on the caller's stack into the shared queue under mutex_. It then blocks the
 * caller on that Job's own condition variable until a worker marks it done. Workers publish their
 * block through a thread-local span that a job reads with threadBlock().
 */
#include "server/src/auth/hash_pool.h"

#include <algorithm>
#include <exception>

namespace tw::server::auth {
namespace {

// Set by each worker before its loop starts; on any other thread it stays an empty span.
thread_local std::span<std::uint8_t> tBlock;

}  // namespace

struct HashPool::Job {
  explicit Job(const std::function<void()>* work) : work(work) {}
  const std::function<void()>* work;
  bool done = false;
  std::exception_ptr failure;
  std::condition_variable finished;
};

HashPool::HashPool(int threads, int queueBound, std::size_t blockBytes)
    : queueBound_(static_cast<std::size_t>(std::max(queueBound, 0))) {
  threadCount_ = static_cast<std::size_t>(std::max(threads, 1));
  for (std::size_t i = 0; i < threadCount_; ++i) threads_.emplace_back([this, blockBytes] { threadLoop(blockBytes); });
}

HashPool::~HashPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

bool HashPool::run(const std::function<void()>& job) {
  // The Job may live on the caller's stack because run() does not return before a worker has set
  // done.
  Job entry(&job);
  std::unique_lock lock(mutex_);
  // Running and queued jobs count together: with 2 threads and queueBound 6, a ninth concurrent
  // caller is refused at once.
  if (queue_.size() + running_ >= threadCount_ + queueBound_) return false;
  queue_.push_back(&entry);
  cv_.notify_one();
  entry.finished.wait(lock, [&] { return entry.done; });
  // An exception thrown by the job is carried across and rethrown in the caller's thread.
  if (entry.failure) std::rethrow_exception(entry.failure);
  return true;
}

std::size_t HashPool::waiting() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::span<std::uint8_t> HashPool::threadBlock() { return tBlock; }

void HashPool::threadLoop(std::size_t blockBytes) {
  // Not zeroed here: pages become resident when the first hash writes them, and stay so.
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[blockBytes]);
  tBlock = std::span<std::uint8_t>(block.get(), blockBytes);
  std::unique_lock lock(mutex_);
  while (true) {
    // Jobs already queued are run before stopping: their callers wait for them.
    cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // Waking to an empty queue means stopping_ was set, so the worker ends.
    if (queue_.empty()) return;
    Job* job = queue_.front();
    queue_.pop_front();
    ++running_;
    // The lock is released while the job runs so that callers can queue and other workers can take
    // jobs.
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*job->work)();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    --running_;
    job->failure = failure;
    job->done = true;
    job->finished.notify_one();
  }
}

}  // namespace tw::server::auth
