#pragma once

// Owners of the GLib values the Linux back-end receives: each drops its
// reference, error or string at the end of its life, so that no early
// return leaks one.

#include <glib-object.h>
#include <glib.h>

#include <string>
#include <utility>

namespace tavrel::glib {

// Holds one GObject reference.
template <typename T>
class ObjectRef {
 public:
  ObjectRef() = default;
  explicit ObjectRef(T* adopted) : m_object(adopted) {}
  ObjectRef(const ObjectRef&) = delete;
  ObjectRef& operator=(const ObjectRef&) = delete;
  ObjectRef(ObjectRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  ObjectRef& operator=(ObjectRef&& other) noexcept {
    if (this != &other) {
      if (m_object)
        g_object_unref(m_object);
      m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
  }
  ~ObjectRef() {
    if (m_object)
      g_object_unref(m_object);
  }
  T* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};

// The out-parameter of a call that can fail: pass `&holder.error`.
struct ErrorHolder {
  GError* error = nullptr;
  ErrorHolder() = default;
  ErrorHolder(const ErrorHolder&) = delete;
  ErrorHolder& operator=(const ErrorHolder&) = delete;
  ~ErrorHolder() {
    if (error)
      g_error_free(error);
  }
  std::string text(const char* fallback = "unknown error") const {
    return error ? error->message : fallback;
  }
};

// Holds one GLib value that `Free` lets go.
template <typename T, void (*Free)(T*)>
class Owned {
 public:
  explicit Owned(T* adopted) : m_value(adopted) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (m_value)
      Free(m_value);
  }
  T* get() const { return m_value; }
  explicit operator bool() const { return m_value != nullptr; }

 private:
  T* m_value;
};

inline void free_string(gchar* text) {
  g_free(text);
}

// A list of strings that its caller owns, the list and each string.
inline void free_string_list(GSList* list) {
  g_slist_free_full(list, g_free);
}

using VariantHolder = Owned<GVariant, g_variant_unref>;
using BytesHolder = Owned<GBytes, g_bytes_unref>;
using StringHolder = Owned<gchar, free_string>;
using StringListHolder = Owned<GSList, free_string_list>;

}  // namespace tavrel::glib
