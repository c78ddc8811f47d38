#pragma once
// A vector whose copies share one buffer until one of them is changed. The ledger's lists hold
// up to 100,000 records, and the provider hands its lists to a save, to the published state and
// to the last server copy many times over: with this, each hand-over costs a pointer, and only the
// list that an edit touches is copied, once, by that edit.
//
// Reading goes through the const members, or the implicit `const std::vector<T>&`. Every
// non-const member first makes the buffer this value's own, so a change is never seen through
// another copy. The non-const begin()/end()/operator[] do too; read through a const reference
// (or cbegin/std::as_const) where a shared list is only looked at.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace tw {

template <class T>
class CowVector {
 public:
  using Vector = std::vector<T>;
  using value_type = T;
  using size_type = typename Vector::size_type;
  using difference_type = typename Vector::difference_type;
  using reference = T&;
  using const_reference = const T&;
  using iterator = typename Vector::iterator;
  using const_iterator = typename Vector::const_iterator;

  CowVector() = default;
  CowVector(Vector items) : items_(items.empty() ? nullptr : std::make_shared<Vector>(std::move(items))) {}
  CowVector(std::initializer_list<T> items) : CowVector(Vector(items)) {}
  template <class It>
  CowVector(It first, It last) : CowVector(Vector(first, last)) {}
  CowVector(const CowVector&) = default;
  CowVector(CowVector&&) noexcept = default;
  CowVector& operator=(const CowVector&) = default;
  CowVector& operator=(CowVector&&) noexcept = default;
  CowVector& operator=(Vector items) {
    *this = CowVector(std::move(items));
    return *this;
  }
  CowVector& operator=(std::initializer_list<T> items) { return *this = Vector(items); }

  // ---- reading ----
  const Vector& vector() const { return items_ ? *items_ : emptyVector(); }
  operator const Vector&() const { return vector(); }  // NOLINT(google-explicit-constructor): reads as a vector
  // The list as shared, read-only storage: kept alive by whoever holds it, unchanged by any edit.
  std::shared_ptr<const Vector> shared() const {
    if (!items_) items_ = std::make_shared<Vector>();
    return items_;
  }
  // Whether two values share one buffer, so that they are equal without a look at the items.
  bool sharesWith(const CowVector& other) const { return items_ == other.items_; }
  // Whether nothing else shares the buffer (nor a view handed out by shared()).
  bool unique() const { return !items_ || items_.use_count() == 1; }

  size_type size() const { return vector().size(); }
  bool empty() const { return vector().empty(); }
  const_iterator begin() const { return vector().begin(); }
  const_iterator end() const { return vector().end(); }
  const_iterator cbegin() const { return vector().cbegin(); }
  const_iterator cend() const { return vector().cend(); }
  const T& operator[](size_type i) const { return vector()[i]; }
  const T& at(size_type i) const { return vector().at(i); }
  const T& front() const { return vector().front(); }
  const T& back() const { return vector().back(); }
  const T* data() const { return vector().data(); }

  // ---- changing: the buffer becomes this value's own first ----
  Vector& mut() {
    if (!items_) {
      items_ = std::make_shared<Vector>();
    } else if (items_.use_count() != 1) {
      items_ = std::make_shared<Vector>(*items_);
    }
    return *items_;
  }
  // The items moved out when this value alone holds them, else copied; this value is left empty.
  Vector take() && {
    auto items = std::exchange(items_, nullptr);
    if (!items) return {};
    if (items.use_count() == 1) return std::move(*items);
    return *items;
  }

  iterator begin() { return mut().begin(); }
  iterator end() { return mut().end(); }
  T& operator[](size_type i) { return mut()[i]; }
  T& at(size_type i) { return mut().at(i); }
  T& front() { return mut().front(); }
  T& back() { return mut().back(); }
  T* data() { return mut().data(); }

  size_type capacity() const { return vector().capacity(); }
  void reserve(size_type n) { mut().reserve(n); }
  void shrink_to_fit() { mut().shrink_to_fit(); }
  void resize(size_type n) { mut().resize(n); }
  void clear() { items_.reset(); }
  void push_back(const T& item) { mut().push_back(item); }
  void push_back(T&& item) { mut().push_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return mut().emplace_back(std::forward<Args>(args)...);
  }
  void pop_back() { mut().pop_back(); }
  // Positions may come from the const members: they are turned into indices before the buffer
  // is made this value's own, which may move it.
  iterator insert(const_iterator pos, T item) {
    const auto at = pos - cbegin();
    auto& items = mut();
    return items.insert(items.begin() + at, std::move(item));
  }
  template <class It>
  iterator insert(const_iterator pos, It first, It last) {
    const auto at = pos - cbegin();
    auto& items = mut();
    return items.insert(items.begin() + at, first, last);
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const auto from = first - cbegin();
    const auto to = last - cbegin();
    auto& items = mut();
    return items.erase(items.begin() + from, items.begin() + to);
  }
  template <class Predicate>
  size_type eraseIf(Predicate predicate) {
    if (std::none_of(cbegin(), cend(), predicate)) return 0;  // a shared buffer stays shared
    return std::erase_if(mut(), std::move(predicate));
  }
  void swap(CowVector& other) noexcept { items_.swap(other.items_); }

  friend bool operator==(const CowVector& a, const CowVector& b) {
    return a.items_ == b.items_ || a.vector() == b.vector();
  }
  friend bool operator==(const CowVector& a, const Vector& b) { return a.vector() == b; }

 private:
  static const Vector& emptyVector() {
    static const Vector kEmpty;
    return kEmpty;
  }

  // Null while empty, so that empty lists cost no allocation. Mutable so that shared() can
  // hand out storage for an empty list.
  mutable std::shared_ptr<Vector> items_;
};

}  // namespace tw
