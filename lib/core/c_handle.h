#pragma once
// Owning pointers for objects of C libraries (sqlite3, PGresult, SSL, CURLU, GError ...): the
// library's own release function runs exactly once, when the owner goes away.
//
//   using Statement = CHandle<sqlite3_stmt, sqlite3_finalize>;
#include <memory>

namespace tw {

template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* object) const {
    if (object) Release(object);
  }
};

template <class T, auto Release>
using CHandle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace tw
