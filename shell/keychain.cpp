/*
 * Serialises the page's refresh-token reads and writes onto the keychain store, and decides which
 * stored items each action touches. Commands join a queue and run one at a time: runNext starts
 * the store call for the front command, and the store callback answers that command's reply and
 * calls finish, which pops it and starts the next. The callbacks hold the shared alive_ record and
 * return at once when its self pointer is null, so no reply goes through an object that is gone.
 */
#include "shell/keychain.h"

#include <algorithm>

#include "lib/core/utf8.h"

namespace tw::shell {

// Having no stored item is a success with no token; stored bytes are returned only when they are
// valid UTF-8.
Result<std::optional<std::string>> tokenFromStored(std::optional<std::string> bytes) {
  if (!bytes) return std::optional<std::string>();
  if (auto fault = findUtf8Fault(*bytes)) {
    return Error{"the stored refresh token is not valid UTF-8: " + describeUtf8Fault(*fault)};
  }
  return bytes;
}

// locked holds one flag per stored item. Read uses the first unlocked item and fails only when
// every item is locked, so {true,false,false} reads item 1. Write and Remove fail if any item is
// locked. Write then reuses item 0 and removes the rest, or creates one when there are none, while
// Remove deletes them all.
Result<KeychainPlan> planKeychain(KeychainAction action, const std::vector<bool>& locked) {
  KeychainPlan plan;
  const auto firstUnlocked = std::find(locked.begin(), locked.end(), false);
  const bool anyLocked = std::find(locked.begin(), locked.end(), true) != locked.end();
  switch (action) {
    case KeychainAction::Read:
      if (locked.empty()) return plan;
      if (firstUnlocked == locked.end()) return Error{std::string(kKeychainLocked)};
      plan.use = static_cast<std::size_t>(firstUnlocked - locked.begin());
      return plan;
    case KeychainAction::Write:
    case KeychainAction::Remove:
      if (anyLocked) return Error{std::string(kKeychainLocked)};
      for (std::size_t i = 0; i < locked.size(); ++i) plan.remove.push_back(i);
      if (action == KeychainAction::Write) {
        plan.create = locked.empty();
        if (!plan.remove.empty()) {
          plan.use = plan.remove.front();
          plan.remove.erase(plan.remove.begin());
        }
      }
      return plan;
  }
  return plan;
}

void KeychainCommands::readRefreshToken(protocol::NoArguments, TypedReply<protocol::StoredToken> reply) {
  enqueue(Read{std::move(reply)});
}

void KeychainCommands::writeRefreshToken(protocol::TokenUpdate update, TypedReply<protocol::NoAnswer> reply) {
  enqueue(Write{std::move(update), std::move(reply)});
}

void KeychainCommands::enqueue(Command command) {
  queue_.push_back(std::move(command));
  // Starts the queue only when idle; otherwise the running command's finish reaches this one in
  // turn.
  if (!running_) runNext();
}

void KeychainCommands::runNext() {
  if (queue_.empty()) {
    running_ = false;
    return;
  }
  running_ = true;
  auto alive = alive_;
  if (std::holds_alternative<Read>(queue_.front())) {
    store_.read([alive](Result<std::optional<std::string>> stored) {
      if (!alive->self) return;
      // The front is still this Read, since nothing pops the queue before finish.
      auto& reply = std::get<Read>(alive->self->queue_.front()).reply;
      if (!stored)
        reply.reject(stored.error().message);
      else if (auto token = tokenFromStored(std::move(stored).value()); !token)
        reply.reject(token.error().message);
      else
        reply.resolve(protocol::StoredToken{std::move(token).value()});
      alive->self->finish();
    });
    return;
  }
  auto done = [alive](Result<void> outcome) {
    if (!alive->self) return;
    auto& reply = std::get<Write>(alive->self->queue_.front()).reply;
    if (!outcome)
      reply.reject(outcome.error().message);
    else
      reply.resolve(protocol::NoAnswer{});
    alive->self->finish();
  };
  const auto& token = std::get<Write>(queue_.front()).update.token;
  // A present token is written; an absent one means the stored token is removed.
  if (token)
    store_.write(*token, done);
  else
    store_.remove(done);
}

void KeychainCommands::finish() {
  queue_.pop_front();
  runNext();
}

}  // namespace tw::shell
