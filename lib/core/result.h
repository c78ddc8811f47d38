#pragma once
// A value or an error, never silently neither; shared by the front end, the shell and the server.
// clang 14's libc++ has no <expected>, so every build uses this one.
//
// There is no default constructor, so `return {}` cannot hide which of the two was meant, and
// the type is [[nodiscard]], so a failure cannot be dropped by accident. Success without a value
// is `Result<void>` built from `Ok{}`.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tw {

// The error of subsystems without richer failures: a machine code (stable across releases, may
// be empty where only a person reads the failure) and a human-readable message.
struct Error {
  Error() = default;
  explicit Error(std::string message) : message(std::move(message)) {}
  Error(std::string code, std::string message) : code(std::move(code)), message(std::move(message)) {}

  std::string code;
  std::string message;
  bool operator==(const Error&) const = default;
};

// Marks an error explicitly. Needed where the value and the error have the same type (both text,
// say); elsewhere an error converts on its own.
template <class E>
struct Unexpected {
  // A constructor rather than an aggregate: clang 14 deduces `Unexpected(e)` only from one.
  explicit Unexpected(E e) : error(std::move(e)) {}
  E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

// Success of a Result<void>.
struct Ok {};

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error)                                                       // NOLINT
      requires(!std::is_same_v<T, E>)
      : data_(std::in_place_index<1>, std::move(error)) {}
  template <class G>
  Result(Unexpected<G> e) : data_(std::in_place_index<1>, E(std::move(e.error))) {}  // NOLINT

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const& { return std::get<1>(data_); }
  E&& error() && { return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, E> data_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result(Ok) {}                                              // NOLINT
  Result(E error) : error_(std::move(error)), ok_(false) {}  // NOLINT
  template <class G>
  Result(Unexpected<G> e) : error_(E(std::move(e.error))), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_{};
  bool ok_ = true;
};

}  // namespace tw

#define TW_RESULT_CAT_INNER(a, b) a##b
#define TW_RESULT_CAT(a, b) TW_RESULT_CAT_INNER(a, b)

// Evaluates `expr` (a Result): returns its error from the enclosing function, else binds the
// value to `lhs` ("auto x", "std::string name", or an existing variable).
#define TW_TRY(lhs, expr)                                                                                            \
  auto TW_RESULT_CAT(twTry_, __LINE__) = (expr);                                                                     \
  if (!TW_RESULT_CAT(twTry_, __LINE__)) return ::tw::Unexpected{std::move(TW_RESULT_CAT(twTry_, __LINE__)).error()}; \
  lhs = std::move(TW_RESULT_CAT(twTry_, __LINE__)).value()

// Evaluates `expr` (a Result): returns its error from the enclosing function.
#define TW_CHECK(expr)                                                   \
  do {                                                                   \
    auto twCheck_ = (expr);                                              \
    if (!twCheck_) return ::tw::Unexpected{std::move(twCheck_).error()}; \
  } while (0)
