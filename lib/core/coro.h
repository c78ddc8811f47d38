#pragma once
// g++ 12 ships coroutines in <coroutine>; the libc++ of Emscripten's clang only under
// <experimental/coroutine>. Everything else includes this header and uses tw::coro.
#if __has_include(<coroutine>)
#include <coroutine>
namespace tw::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace tw::coro
#else
#include <experimental/coroutine>
namespace tw::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace tw::coro
#endif
