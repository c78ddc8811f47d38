/*
 * Keeps per-user compressed ledger answers under a byte budget and counts each user's running
 * ledger requests, all behind one mutex. find hits only when the kept etag equals the one asked
 * for, and it stamps the entry from a counter so recency can be compared. keep replaces the user's
 * entry, then evicts least recently used entries until the new one fits. enter hands out a Turn
 * whose destructor gives the slot back.
 */
#include "server/src/api/ledger_answers.h"

#include <algorithm>

#include "server/src/core/text.h"

namespace tw::server::api {

// A limit below 1 is raised to 1, so a user can always have one request running.
LedgerAnswers::LedgerAnswers(std::size_t budgetBytes, int requestsPerUser)
    : budget_(budgetBytes), requestsPerUser_(std::max(1, requestsPerUser)) {}

std::shared_ptr<const std::string> LedgerAnswers::find(const std::string& userId, const std::string& etag) {
  std::lock_guard lock(mutex_);
  auto it = kept_.find(userId);
  if (it == kept_.end() || it->second.etag != etag) return nullptr;
  it->second.lastUsed = ++clock_;
  return it->second.gzipped;
}

void LedgerAnswers::keep(const std::string& userId, const std::string& etag,
                         std::shared_ptr<const std::string> gzipped) {
  // An answer larger than the whole budget is never kept, so once the loop below has emptied the
  // map, the new answer always fits.
  if (!gzipped || gzipped->size() > budget_) return;
  std::lock_guard lock(mutex_);
  if (auto it = kept_.find(userId); it != kept_.end()) {
    bytes_ -= it->second.gzipped->size();
    kept_.erase(it);
  }
  // A scan per answer kept: they are few (one per user who read lately) and kept far less often
  // than they are served.
  while (bytes_ + gzipped->size() > budget_ && !kept_.empty()) {
    // Example: budget 100, kept answers of 60 bytes (used at 5) and 30 bytes (used at 9), and a
    // new one of 40 bytes: the 60 goes, leaving 30 + 40 = 70.
    auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUsed < b.second.lastUsed; });
    bytes_ -= oldest->second.gzipped->size();
    kept_.erase(oldest);
  }
  bytes_ += gzipped->size();
  kept_[userId] = Kept{etag, std::move(gzipped), ++clock_};
}

std::optional<LedgerAnswers::Turn> LedgerAnswers::enter(const std::string& userId) {
  std::lock_guard lock(mutex_);
  int& running = running_[userId];
  if (running >= requestsPerUser_) return std::nullopt;
  ++running;
  return std::optional<Turn>(std::in_place, *this, userId);
}

LedgerAnswers::Turn::~Turn() {
  if (!owner_) return;
  std::lock_guard lock(owner_->mutex_);
  auto it = owner_->running_.find(userId_);
  // The count is erased at zero, so running_ holds only users with requests in flight; a
  // moved-from Turn has a null owner and gives nothing back.
  if (it != owner_->running_.end() && --it->second <= 0) owner_->running_.erase(it);
}

std::string ledgerEtag(std::int64_t revision, std::int64_t updatedAtMs) {
  return "\"" + std::to_string(revision) + "-" + std::to_string(updatedAtMs) + "\"";
}

// Each comma-separated candidate is trimmed and loses a weak "W/" prefix before the exact
// comparison, so W/"3-17" matches "3-17" in quotes.
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag) {
  while (!ifNoneMatch.empty()) {
    auto comma = ifNoneMatch.find(',');
    std::string_view candidate = trimAscii(ifNoneMatch.substr(0, comma));
    if (candidate.starts_with("W/")) candidate.remove_prefix(2);
    if (candidate == "*" || candidate == etag) return true;
    ifNoneMatch = comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
  }
  return false;
}

}  // namespace tw::server::api
