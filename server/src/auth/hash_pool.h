#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace tw::server::auth {

// A few threads that do the expensive hashing, each with one memory block allocated at start and
// reused by every job it runs, so that memory stays at threads × block however many requests
// arrive. In front of them a bounded queue: a job that finds it full is refused at once rather
// than waiting, so a flood of sign-ins costs the flood a quick refusal and everyone else nothing.
class HashPool {
 public:
  HashPool(int threads, int queueBound, std::size_t blockBytes);
  ~HashPool();
  HashPool(const HashPool&) = delete;
  HashPool& operator=(const HashPool&) = delete;

  // Runs `job` on a pool thread and returns when it has finished; false (without running it)
  // when every thread is busy and `queueBound` jobs already wait.
  bool run(const std::function<void()>& job);

  // Jobs waiting for a thread.
  std::size_t waiting();

  // Inside a job: the running thread's memory block (empty elsewhere).
  static std::span<std::uint8_t> threadBlock();

 private:
  struct Job;
  void threadLoop(std::size_t blockBytes);

  std::size_t threadCount_ = 0;
  std::size_t queueBound_;
  std::size_t running_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Job*> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tw::server::auth
