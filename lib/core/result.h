#pragma once
// A small result type for failures that are normal (bad input, a refused request, a missing
// value). clang 14's libc++ has no <expected>, so both builds share this one.
#include <string>
#include <utility>
#include <variant>

namespace tw {

struct Error {
  std::string code;     // machine-readable, stable across releases
  std::string message;  // human-readable, may be shown to the user
  bool operator==(const Error&) const = default;
};

// A value or an error. E defaults to Error; a subsystem with richer failures (the API client's
// RequestError, for instance) names its own.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  const E& error() const { return std::get<1>(data_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> data_;
};

// Result<void>: success carries nothing. Default construction is deliberately absent so that
// `return {}` cannot hide which of the two was meant; use Ok().
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result(E error) : error_(std::move(error)), ok_(false) {}  // NOLINT
  static Result success() { return Result(); }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const E& error() const { return error_; }

 private:
  Result() = default;
  E error_{};
  bool ok_ = true;
};

inline Result<void> Ok() { return Result<void>::success(); }

}  // namespace tw
