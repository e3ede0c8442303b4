#pragma once

// The few COM helpers the window needs: an owning interface pointer, and
// handler objects made from lambdas. Include after <windows.h> and
// platform/windows/webview2.h.

#include <objbase.h>

#include <atomic>
#include <new>
#include <utility>

#include "platform/windows/webview2.h"

namespace tavrel::windows {

// The identifier of an interface: our own table for WebView2's, the
// system headers' for the system's.
template <typename Interface>
const GUID& interface_id() {
  if constexpr (requires { webview2::InterfaceId<Interface>::value; })
    return webview2::InterfaceId<Interface>::value;
  else
    return __uuidof(Interface);
}

// Holds one reference to a COM object and gives it back when it goes.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(T* pointer) : m_pointer(pointer) {  // NOLINT: takes a new reference, like an assignment.
    if (m_pointer)
      m_pointer->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.m_pointer) {}
  ComPtr(ComPtr&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_pointer, other.m_pointer);
    return *this;
  }
  ~ComPtr() { Reset(); }

  T* Get() const { return m_pointer; }
  T* operator->() const { return m_pointer; }
  explicit operator bool() const { return m_pointer != nullptr; }
  // For out-parameters: drops what is held and lends the slot.
  T** operator&() {
    Reset();
    return &m_pointer;
  }
  T** GetAddressOf() { return &m_pointer; }
  void Reset() {
    if (T* pointer = std::exchange(m_pointer, nullptr))
      pointer->Release();
  }
  // Takes over a reference that the caller already owns.
  void Attach(T* pointer) {
    Reset();
    m_pointer = pointer;
  }
  T* Detach() { return std::exchange(m_pointer, nullptr); }
  // Asks for another interface of the same object; `out` is a slot as
  // `&other` lends it.
  template <typename U>
  HRESULT As(U** out) const {
    if (!m_pointer)
      return E_POINTER;
    return m_pointer->QueryInterface(interface_id<U>(), reinterpret_cast<void**>(out));
  }

 private:
  T* m_pointer = nullptr;
};

// Reference counting and QueryInterface for an object of ours that
// implements `Interfaces...` (each derived from IUnknown).
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  virtual ~ComObject() = default;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --m_references;
    if (left == 0)
      delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(id, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      // Each interface is asked in turn; the first that matches answers.
      ((void)(IsEqualIID(id, interface_id<Interfaces>()) && !*out
                  ? (*out = static_cast<Interfaces*>(this), true)
                  : false),
       ...);
    }
    if (!*out)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  template <typename Head, typename...>
  struct FirstOf {
    using type = Head;
  };
  using First = typename FirstOf<Interfaces...>::type;
  std::atomic<ULONG> m_references{1};
};

// A new object of ours, owned by the returned pointer alone.
template <typename Object, typename... Arguments>
ComPtr<Object> make_com(Arguments&&... arguments) {
  ComPtr<Object> out;
  out.Attach(new (std::nothrow) Object(std::forward<Arguments>(arguments)...));
  return out;
}

namespace detail {

template <typename Interface, typename Function, typename Method>
class CallbackObject;

template <typename Interface, typename Function, typename... Arguments>
class CallbackObject<Interface, Function, HRESULT (STDMETHODCALLTYPE Interface::*)(Arguments...)>
    final : public ComObject<Interface> {
 public:
  explicit CallbackObject(Function function) : m_function(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override {
    return m_function(arguments...);
  }

 private:
  Function m_function;
};

}  // namespace detail

// A handler object (one Invoke method) that calls `function`.
template <typename Interface, typename Function>
ComPtr<Interface> make_callback(Function function) {
  using Object = detail::CallbackObject<Interface, Function, decltype(&Interface::Invoke)>;
  ComPtr<Interface> out;
  out.Attach(new (std::nothrow) Object(std::move(function)));
  return out;
}

// A copy of `text` in memory from the COM allocator, as out-parameters of
// COM methods hand text to their caller.
inline HRESULT copy_com_text(const std::wstring& text, LPWSTR* out) {
  if (!out)
    return E_POINTER;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!*out)
    return E_OUTOFMEMORY;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

}  // namespace tavrel::windows
