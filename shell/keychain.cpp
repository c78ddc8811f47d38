#include "shell/keychain.h"

#include <algorithm>

#include "lib/core/utf8.h"

namespace tw::shell {

Result<std::optional<std::string>> tokenFromStored(std::optional<std::string> bytes) {
  if (!bytes) return std::optional<std::string>();
  if (auto fault = findUtf8Fault(*bytes)) {
    return Error{"the stored refresh token is not valid UTF-8: " + describeUtf8Fault(*fault)};
  }
  return bytes;
}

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

void KeychainCommands::call(std::string_view op, const Json& args, Reply reply) {
  Command command{false, std::nullopt, std::move(reply)};
  if (op == "keychain.write") {
    if (args.find("token") == args.end())
      return command.reply.reject("keychain.write: token must be a string or null, not missing");
    auto token = args::nullableString(op, args, "token");
    if (!token) return command.reply.reject(token.error().message);
    command.write = true;
    command.token = std::move(token).value();
  } else if (op != "keychain.read") {
    return command.reply.reject("command " + std::string(op) + " not found");
  }
  queue_.push_back(std::move(command));
  if (!running_) runNext();
}

void KeychainCommands::runNext() {
  if (queue_.empty()) {
    running_ = false;
    return;
  }
  running_ = true;
  Command& command = queue_.front();
  auto alive = alive_;
  if (!command.write) {
    store_.read([alive](Result<std::optional<std::string>> stored) {
      if (!alive->self) return;
      Command& c = alive->self->queue_.front();
      if (!stored)
        c.reply.reject(stored.error().message);
      else if (auto token = tokenFromStored(std::move(stored).value()); !token)
        c.reply.reject(token.error().message);
      else if (token.value())
        c.reply.resolve(*token.value());
      else
        c.reply.resolve(nullptr);
      alive->self->finish(c);
    });
    return;
  }
  auto done = [alive](Result<void> outcome) {
    if (!alive->self) return;
    Command& c = alive->self->queue_.front();
    if (!outcome)
      c.reply.reject(outcome.error().message);
    else
      c.reply.resolve(nullptr);
    alive->self->finish(c);
  };
  if (command.token)
    store_.write(*command.token, done);
  else
    store_.remove(done);
}

void KeychainCommands::finish(Command&) {
  queue_.pop_front();
  runNext();
}

}  // namespace tw::shell
