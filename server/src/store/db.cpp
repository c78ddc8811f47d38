/*
 * Implements rows read by column name and a bounded connection pool. acquire hands out a Lease,
 * either taking an idle connection or opening a new one while fewer than max_ are open. The Lease
 * destructor calls giveBack, which keeps healthy connections and forgets broken ones. mutex_
 * guards idle_ and open_, and cv_ wakes a waiting acquire when a connection or a slot frees up.
 */
#include "server/src/store/db.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace tw::server::db {

// Linear search by name; the first column with a matching name wins.
const std::optional<std::string>& Row::cell(std::string_view column) const {
  for (std::size_t i = 0; i < columns_->size() && i < cells_.size(); ++i) {
    if ((*columns_)[i] == column) return cells_[i];
  }
  throw std::logic_error("the statement has no column " + std::string(column));
}

std::string Row::take(std::string_view column) {
  // Moves the text out and leaves an empty string behind, so a later text() on the same column
  // reads "" rather than NULL.
  auto& value = const_cast<std::optional<std::string>&>(cell(column));
  return value ? std::exchange(*value, std::string()) : std::string();
}

std::optional<std::int64_t> Row::optInteger(std::string_view column) const {
  const auto& value = cell(column);
  if (!value) return std::nullopt;
  std::int64_t n = 0;
  // A value that from_chars cannot parse gives nullopt, and therefore 0 from integer().
  auto [ptr, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (ec != std::errc()) return std::nullopt;
  return n;
}

Lease::~Lease() {
  if (db_ && conn_) db_->giveBack(std::move(conn_));
}

// A pool size of 0 becomes 1, so acquire never waits for a slot that cannot exist.
Database::Database(std::string name, Factory factory, std::size_t maxConnections)
    : name_(std::move(name)), factory_(std::move(factory)), max_(maxConnections == 0 ? 1 : maxConnections) {}

Database::~Database() {
  std::lock_guard lock(mutex_);
  idle_.clear();
}

DbResult<Lease> Database::acquire() {
  std::unique_lock lock(mutex_);
  // open_ counts connections both leased and idle, so a caller blocks while max_ of them are
  // leased out.
  cv_.wait(lock, [&] { return !idle_.empty() || open_ < max_; });
  if (!idle_.empty()) {
    auto conn = std::move(idle_.back());
    idle_.pop_back();
    lock.unlock();
    if (conn->alive()) return Lease(this, std::move(conn));
    // Its place in the pool goes to a new connection, so that a database restart costs the
    // request nothing but the time to connect again.
  } else {
    ++open_;
    lock.unlock();
  }
  auto made = factory_();
  // Releases the slot reserved above and wakes one waiter, so a failed connect does not shrink the
  // pool.
  if (!made) {
    lock.lock();
    --open_;
    cv_.notify_one();
    return Unexpected(std::move(made).error());
  }
  return Lease(this, std::move(made).value());
}

void Database::adopt(std::unique_ptr<Connection> conn) {
  std::lock_guard lock(mutex_);
  // Adopted connections count toward open_ like those made by factory_.
  ++open_;
  idle_.push_back(std::move(conn));
  cv_.notify_one();
}

void Database::giveBack(std::unique_ptr<Connection> conn) {
  std::lock_guard lock(mutex_);
  if (conn->healthy()) {
    idle_.push_back(std::move(conn));
  } else {
    // A broken connection is dropped, and its slot is freed for acquire to open a new one.
    --open_;
  }
  cv_.notify_one();
}

}  // namespace tw::server::db
