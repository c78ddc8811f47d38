// Owning handles for GLib objects, so that no reference is released by hand and no signal
// handler outlives the C++ object it points into.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

#include "lib/core/c_handle.h"

namespace tw::shell {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GObjectPtr() {
    if (ptr_) g_object_unref(ptr_);
  }

  // For a reference the caller was given ("transfer full"); a floating one is sunk.
  static GObjectPtr adopt(T* object) {
    GObjectPtr p;
    p.ptr_ = object;
    if (object && g_object_is_floating(object)) g_object_ref_sink(object);
    return p;
  }
  // For a pointer borrowed from someone else ("transfer none").
  static GObjectPtr share(T* object) {
    GObjectPtr p;
    p.ptr_ = object ? static_cast<T*>(g_object_ref(object)) : nullptr;
    return p;
  }

  [[nodiscard]] T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

// Boxed and non-GObject types (GBytes, GError, g_malloc'ed strings) are CHandles.
using GCharPtr = CHandle<char, g_free>;
using GErrorPtr = CHandle<GError, g_error_free>;

// One connected handler; disconnected when this goes away, while the instance is still alive.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data)
      : instance_(GObjectPtr<GObject>::share(G_OBJECT(instance))),
        id_(g_signal_connect(instance, signal, callback, data)) {}
  SignalConnection(SignalConnection&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = std::move(other.instance_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_ && id_ && g_signal_handler_is_connected(instance_.get(), id_)) {
      g_signal_handler_disconnect(instance_.get(), id_);
    }
    id_ = 0;
  }

 private:
  GObjectPtr<GObject> instance_;
  gulong id_ = 0;
};

}  // namespace tw::shell
