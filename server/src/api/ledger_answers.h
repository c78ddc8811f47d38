#pragma once
// Ledger reads are the server's largest answers: a ledger of years is tens of megabytes, and
// compressing it costs a request thread most of a second. The compressed answer is kept per user
// for the revision it holds, so that the devices of a user (or one device reading again) get the
// same bytes without the work; and each user has a few ledger requests running at most, so that
// one account cannot take every request thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tw::server::api {

class LedgerAnswers {
 public:
  LedgerAnswers(std::size_t budgetBytes, int requestsPerUser);

  // The compressed answer kept for `userId` under `etag` (null when none is kept).
  std::shared_ptr<const std::string> find(const std::string& userId, const std::string& etag);
  // Keeps `gzipped` as the user's answer under `etag`, in place of an older one; the answers used
  // longest ago make room once the budget is reached.
  void keep(const std::string& userId, const std::string& etag, std::shared_ptr<const std::string> gzipped);

  // One of the user's ledger requests at a time; ends with the object.
  class Turn {
   public:
    Turn(LedgerAnswers& owner, std::string userId) : owner_(&owner), userId_(std::move(userId)) {}
    Turn(Turn&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), userId_(std::move(other.userId_)) {}
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

   private:
    LedgerAnswers* owner_;
    std::string userId_;
  };
  // A turn, unless the user already has as many ledger requests running as allowed.
  std::optional<Turn> enter(const std::string& userId);

 private:
  struct Kept {
    std::string etag;
    std::shared_ptr<const std::string> gzipped;
    std::uint64_t lastUsed = 0;
  };

  std::mutex mutex_;
  std::size_t budget_;
  int requestsPerUser_;
  std::size_t bytes_ = 0;
  std::uint64_t clock_ = 0;
  std::unordered_map<std::string, Kept> kept_;
  std::unordered_map<std::string, int> running_;
};

// The validator of a stored ledger: its revision and the time of the write that made it, so that
// a store restored from a backup, whose revisions count up again, never matches an older copy.
std::string ledgerEtag(std::int64_t revision, std::int64_t updatedAtMs);

// Whether an If-None-Match header names `etag` (or is "*").
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace tw::server::api
