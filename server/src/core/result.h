/*
 * Result holds either a T or an E in a variant, built from a plain value or from Unexpected. The
 * deduction guide lets Unexpected(text) name its own error type, and the converting constructor
 * turns Unexpected<G> into E. The void specialization, built from Ok{}, keeps only an error and a
 * flag. Accessors assert which side is held, which catches a wrong read only while assertions are
 * enabled.
 */
#pragma once
// A small result type: a value or an error, never silently neither. There is no default
// constructor, so `return {}` cannot hide an error, and the type is [[nodiscard]].

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace tw {

template <class E>
struct Unexpected {
  E error;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  // Not explicit, so a function returning Result can return a plain T.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class G>
  Result(Unexpected<G> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<T, E> v_;
};

struct Ok {};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result(Ok) {}
  template <class G>
  Result(Unexpected<G> e) : error_(E(std::move(e.error))), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& {
    assert(failed_);
    return error_;
  }
  E&& error() && {
    assert(failed_);
    return std::move(error_);
  }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace tw
