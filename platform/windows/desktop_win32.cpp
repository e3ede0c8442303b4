// The desktop layer on Windows: Win32 windows and message loop, the
// WebView2 runtime (through its loader) for the page, Shell_NotifyIconW for
// the tray, a named mutex and pipe for the single instance
// (single_instance_windows.cpp).
//
// It keeps the same promises as platform/linux/desktop_gtk.cpp, and marks
// where WebView2 works differently from WebKitGTK. The WebView2 interfaces
// are declared in webview2.h.

// windows.h comes first: the shell headers use its types.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <map>
#include <memory>
#include <thread>

#include "platform/bridge.h"
#include "platform/desktop.h"
#include "platform/exit_sequence.h"
#include "platform/os.h"
#include "platform/windows/com.h"
#include "platform/windows/single_instance_windows.h"
#include "platform/windows/unique_handle.h"
#include "platform/windows/window_images.h"
#include "platform/windows/webview2.h"
#include "platform/windows/wide_text.h"

using tavrel::windows::ComPtr;
using tavrel::windows::make_callback;
using namespace tavrel::webview2;

namespace tavrel::desktop {

namespace {

constexpr UINT kPostedClosure = WM_APP + 1;
constexpr UINT kTrayMessage = WM_APP + 2;
constexpr UINT kTrayCommandBase = 0x100;

// The window system's texts and addresses reach the program whatever they
// hold, so the way back to UTF-8 is the lossy one.
std::wstring wide(std::string_view text) {
  return windows::to_wide(text);
}

std::string narrow(std::wstring_view text) {
  return windows::to_utf8_lossy(text);
}

// A text that a COM call handed over, as UTF-8; it is freed with the COM
// allocator on the way. A call that failed leaves it null, which reads as
// empty.
std::string take_com_text(LPWSTR text) {
  std::string out = text ? narrow(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

// WebView2 has no promise-returning message handler: the page keeps its
// pending calls by id and the host answers with a message naming the id.
const char* kWebView2Transport =
    "(function(){var w=window.chrome&&window.chrome.webview;if(!w)return function(){return "
    "Promise.reject('The command bridge is not available.');};var pending=new Map(),next=1;"
    "w.addEventListener('message',function(e){var m=e.data;if(!m||typeof m!=='object'||"
    "!pending.has(m.id))return;var r=pending.get(m.id);pending.delete(m.id);r(m.answer);});"
    "return function(t){return new Promise(function(resolve){var id=next++;pending.set(id,"
    "resolve);w.postMessage({id:id,text:t});});};})()";

// The environment's options, as WebView2 reads them from an object of ours:
// the custom scheme of the app's pages is registered here.
class CustomSchemeRegistration final : public windows::ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit CustomSchemeRegistration(std::wstring scheme) : m_scheme(std::move(scheme)) {}
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    return windows::copy_com_text(m_scheme, name);
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    return value ? (*value = m_secure, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    m_secure = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (!count || !origins)
      return E_POINTER;
    *count = 0;
    *origins = nullptr;
    if (m_origins.empty())
      return S_OK;
    auto* list = static_cast<LPWSTR*>(CoTaskMemAlloc(m_origins.size() * sizeof(LPWSTR)));
    if (!list)
      return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_origins.size(); ++i) {
      if (FAILED(windows::copy_com_text(m_origins[i], &list[i]))) {
        for (size_t j = 0; j < i; ++j)
          CoTaskMemFree(list[j]);
        CoTaskMemFree(list);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(m_origins.size());
    *origins = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    m_origins.clear();
    for (UINT32 i = 0; i < count; ++i)
      m_origins.emplace_back(origins[i]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    return value ? (*value = m_authority, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    m_authority = value;
    return S_OK;
  }

 private:
  std::wstring m_scheme;
  std::vector<std::wstring> m_origins;
  BOOL m_secure = FALSE;
  BOOL m_authority = FALSE;
};

class EnvironmentOptions final
    : public windows::ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return windows::copy_com_text(m_arguments, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    m_arguments = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return windows::copy_com_text(m_language, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    m_language = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return windows::copy_com_text(m_version, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    m_version = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    return value ? (*value = FALSE, S_OK) : E_POINTER;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (!count || !registrations)
      return E_POINTER;
    *count = 0;
    *registrations = nullptr;
    if (m_schemes.empty())
      return S_OK;
    auto* list = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(m_schemes.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (!list)
      return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_schemes.size(); ++i) {
      list[i] = m_schemes[i].Get();
      list[i]->AddRef();
    }
    *count = static_cast<UINT32>(m_schemes.size());
    *registrations = list;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
    m_schemes.clear();
    for (UINT32 i = 0; i < count; ++i)
      m_schemes.emplace_back(registrations[i]);
    return S_OK;
  }

 private:
  std::wstring m_arguments;
  std::wstring m_language;
  // The oldest runtime whose interfaces webview2.h declares.
  std::wstring m_version = L"110.0.1587.40";
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> m_schemes;
};

class Win32Desktop;

class Win32Window final : public Window {
 public:
  Win32Window(Win32Desktop& desktop, WindowOptions options)
      : m_desktop(desktop), m_options(std::move(options)) {}

  Status build(ICoreWebView2Environment* environment, const std::string& secret);

  const std::string& label() const override { return m_options.label; }
  bool has_bridge() const { return m_options.bridge == BridgeAccess::On; }
  Status show() override {
    if (!m_hwnd)
      return window_gone();
    return ShowWindow(m_hwnd, SW_SHOW), Status::ok();
  }
  Status hide() override {
    if (!m_hwnd)
      return window_gone();
    return ShowWindow(m_hwnd, SW_HIDE), Status::ok();
  }
  Status minimize() override {
    if (!m_hwnd)
      return window_gone();
    return ShowWindow(m_hwnd, SW_MINIMIZE), Status::ok();
  }
  Status unminimize() override {
    if (!m_hwnd)
      return window_gone();
    if (IsIconic(m_hwnd))
      ShowWindow(m_hwnd, SW_RESTORE);
    return Status::ok();
  }
  Status toggle_maximize() override {
    if (!m_hwnd)
      return window_gone();
    ShowWindow(m_hwnd, IsZoomed(m_hwnd) ? SW_RESTORE : SW_MAXIMIZE);
    return Status::ok();
  }
  Status set_focus() override {
    if (!m_hwnd)
      return window_gone();
    SetForegroundWindow(m_hwnd);
    if (m_controller)
      m_controller->MoveFocus(kMoveFocusProgrammatic);
    return Status::ok();
  }
  Status request_close() override {
    if (!m_hwnd)
      return window_gone();
    return SendMessageW(m_hwnd, WM_CLOSE, 0, 0), Status::ok();
  }
  bool is_visible() const override { return IsWindowVisible(m_hwnd); }
  bool is_minimized() const override { return IsIconic(m_hwnd); }
  bool is_maximized() const override { return IsZoomed(m_hwnd); }
  bool is_focused() const override { return GetForegroundWindow() == m_hwnd; }
  std::string title() const override { return m_options.title; }
  Status start_move_drag() override {
    // The same message a press on the caption sends: the system then moves
    // the window with the pointer until the button is released.
    POINT cursor{};
    if (!GetCursorPos(&cursor))
      return make_error("the pointer position could not be read");
    ReleaseCapture();
    PostMessageW(m_hwnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
    return Status::ok();
  }
  Status evaluate_script(const std::string& script) override {
    if (!m_view)
      return make_error("the page is not ready");
    m_view->ExecuteScript(wide(script).c_str(), nullptr);
    return Status::ok();
  }
  std::string current_url() const override {
    // WebView2 makes the view after the window: until then the window is on
    // its way to the address it was created with.
    if (!m_view)
      return m_hwnd ? m_options.url : std::string();
    LPWSTR uri = nullptr;
    m_view->get_Source(&uri);
    return take_com_text(uri);
  }
  void set_event_handler(WindowEventHandler handler) override { m_handler = std::move(handler); }

  LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
  HWND hwnd() const { return m_hwnd; }

 private:
  static Status window_gone() { return make_error("the window has been closed"); }
  void on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void hand_to_opener(const std::string& url, bool by_user);
  void hand_new_window_to_opener(const std::string& url, bool by_user);
  // Whether a navigation may go on: the guard decides when the window has
  // one, else the app's origins.
  bool may_show(const std::string& url) const {
    if (m_options.navigation_guard)
      return m_options.navigation_guard(url);
    return is_app_origin(url, m_options.app_origins);
  }

  Win32Desktop& m_desktop;
  WindowOptions m_options;
  std::string m_secret;
  HWND m_hwnd = nullptr;
  ComPtr<ICoreWebView2Controller> m_controller;
  ComPtr<ICoreWebView2> m_view;
  WindowEventHandler m_handler;
  HICON m_big_icon = nullptr;
  HICON m_small_icon = nullptr;
  // Callbacks that may arrive after the window is freed check this first.
  std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

class Win32Desktop final : public Desktop {
 public:
  Win32Desktop(DesktopOptions options, std::unique_ptr<windows_backend::InstanceLock> instance)
      : m_options(std::move(options)),
        m_instance(std::move(instance)),
        m_thread(std::this_thread::get_id()) {}

  Status initialize();

  void post(std::function<void()> closure) override {
    // The message owns the closure once it is queued; a message the queue
    // refused (the window gone, the queue full) leaves it to this holder.
    auto owned = std::make_unique<std::function<void()>>(std::move(closure));
    if (PostMessageW(m_message_window, kPostedClosure, 0, reinterpret_cast<LPARAM>(owned.get())))
      (void)owned.release();
  }
  bool is_event_loop_thread() const override { return std::this_thread::get_id() == m_thread; }

  int run(std::function<void()> on_ready, std::function<void(RunEvent)> on_run_event) override {
    m_exit.start(std::move(on_run_event));
    post(std::move(on_ready));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    m_exit.finish();
    return m_exit.exit_code();
  }
  void request_exit(int exit_code) override {
    if (m_exit.request(exit_code))
      PostQuitMessage(exit_code);
  }

  Status register_scheme(const std::string& scheme, SchemeHandler handler) override {
    m_schemes[scheme] = std::move(handler);
    return Status::ok();
  }
  void set_command_handler(CommandHandler handler) override {
    m_command_handler = std::move(handler);
  }
  Result<Window*> create_window(const WindowOptions& options) override {
    if (m_windows.contains(options.label))
      return make_error("a window with the label " + options.label + " already exists");
    auto window = std::make_unique<Win32Window>(*this, options);
    TRY_STATUS(window->build(m_environment.Get(), m_secret));
    Window* raw = window.get();
    m_windows[options.label] = std::move(window);
    return raw;
  }
  Window* find_window(const std::string& label) override {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
  }
  void emit(const std::string& event, const Json& payload) override {
    // Host events are the app page's business: a window of another page
    // (the studio's, served by the local server) never hears them.
    const std::string script = build_emit_script(event, payload);
    for (auto& [label, window] : m_windows) {
      if (window->has_bridge())
        (void)window->evaluate_script(script);
    }
  }
  Status create_tray(const TrayOptions& options) override;
  void show_message_dialog(const MessageDialogOptions& options,
                           std::function<void(bool)> done) override {
    UINT type = options.buttons == MessageButtons::YesNo      ? MB_YESNO
                : options.buttons == MessageButtons::OkCancel ? MB_OKCANCEL
                                                              : MB_OK;
    type |= options.kind == MessageKind::Error     ? MB_ICONERROR
            : options.kind == MessageKind::Warning ? MB_ICONWARNING
                                                   : MB_ICONINFORMATION;
    int answer =
        MessageBoxW(nullptr, wide(options.message).c_str(), wide(options.title).c_str(), type);
    done(answer == IDOK || answer == IDYES);
  }
  void show_file_dialog(
      const FileDialogOptions& options,
      std::function<void(std::optional<std::vector<std::string>>)> done) override {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog))))
      return done(std::nullopt);
    FILEOPENDIALOGOPTIONS flags = 0;
    dialog->GetOptions(&flags);
    if (options.target == FileDialogTarget::Folder)
      flags |= FOS_PICKFOLDERS;
    if (options.selection == FileDialogSelection::Many)
      flags |= FOS_ALLOWMULTISELECT;
    dialog->SetOptions(flags | FOS_FORCEFILESYSTEM);
    if (!options.title.empty())
      dialog->SetTitle(wide(options.title).c_str());
    if (FAILED(dialog->Show(nullptr)))
      return done(std::nullopt);
    ComPtr<IShellItemArray> items;
    if (FAILED(dialog->GetResults(&items)))
      return done(std::nullopt);
    DWORD count = 0;
    items->GetCount(&count);
    std::vector<std::string> paths;
    for (DWORD i = 0; i < count; ++i) {
      ComPtr<IShellItem> item;
      LPWSTR path = nullptr;
      if (SUCCEEDED(items->GetItemAt(i, &item)) &&
          SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        paths.push_back(take_com_text(path));
      }
    }
    done(std::move(paths));
  }
  Status open_url(const std::string& url) override {
    auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32)
      return make_error("the address could not be opened");
    return Status::ok();
  }
  std::optional<std::filesystem::path> resource_dir() const override {
    auto exe = os::executable_path();
    if (!exe)
      return std::nullopt;
    return exe->parent_path();
  }

  void dispatch(CommandRequest request) {
    if (m_command_handler)
      m_command_handler(std::move(request));
    else
      request.responder.reject_text("Command " + request.command + " not found");
  }
  // Takes a destroyed window out of the table at once, so that its label is
  // free again, and frees the object after the message that destroyed it
  // has been handled.
  void retire_window(Win32Window* window);
  SchemeHandler* scheme_handler(const std::string& scheme) {
    auto it = m_schemes.find(scheme);
    return it == m_schemes.end() ? nullptr : &it->second;
  }
  ICoreWebView2Environment* environment() const { return m_environment.Get(); }

 private:
  static LRESULT CALLBACK message_window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                              LPARAM lparam);
  void listen_for_later_starts();
  void add_tray_icon();

  DesktopOptions m_options;
  std::unique_ptr<windows_backend::InstanceLock> m_instance;
  HMODULE m_loader = nullptr;
  std::thread::id m_thread;
  HWND m_message_window = nullptr;
  ComPtr<ICoreWebView2Environment> m_environment;
  std::map<std::string, SchemeHandler> m_schemes;
  CommandHandler m_command_handler;
  std::map<std::string, std::unique_ptr<Win32Window>> m_windows;
  std::string m_secret;
  ExitSequence m_exit;
  NOTIFYICONDATAW m_tray{};
  HMENU m_tray_menu = nullptr;
  TrayOptions m_tray_options;
};

// ---------------------------------------------------------------------------

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (window)
    return window->on_message(message, wparam, lparam);
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT Win32Window::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      if (m_handler && m_handler(WindowEvent::CloseRequested) == CloseDecision::Veto)
        return 0;
      DestroyWindow(m_hwnd);
      return 0;
    case WM_DESTROY: {
      if (m_controller) {
        m_controller->Close();
        m_controller.Reset();
      }
      m_view.Reset();
      for (HICON* icon : {&m_big_icon, &m_small_icon})
        if (*icon)
          DestroyIcon(std::exchange(*icon, nullptr));
      // Later messages of this handle (WM_NCDESTROY) go to the default
      // procedure: this object is about to be freed.
      SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
      m_hwnd = nullptr;
      // Out of the table first: whoever hears Destroyed may create a new
      // window under the same label at once.
      m_desktop.retire_window(this);
      if (m_handler)
        m_handler(WindowEvent::Destroyed);
      return 0;
    }
    case WM_SIZE:
      if (m_controller) {
        RECT bounds;
        GetClientRect(m_hwnd, &bounds);
        m_controller->put_Bounds(bounds);
      }
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the system proposes the frame
      // that keeps the same logical size.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_GETMINMAXINFO: {
      // The minimum is an inner (client) size in logical pixels.
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      UINT dpi = GetDpiForWindow(m_hwnd);
      const int scale = static_cast<int>(dpi);
      RECT frame{0, 0, MulDiv(m_options.min_width, scale, 96),
                 MulDiv(m_options.min_height, scale, 96)};
      AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
      info->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
      return 0;
    }
  }
  return DefWindowProcW(m_hwnd, message, wparam, lparam);
}

void Win32Window::hand_to_opener(const std::string& url, bool by_user) {
  if (by_user && is_openable_outside(url))
    (void)m_desktop.open_url(url);
}

void Win32Window::hand_new_window_to_opener(const std::string& url, bool by_user) {
  if (m_options.navigation_guard) {
    // A guarded window's own addresses (which may carry its access token)
    // never leave it; only a web address outside it may go to the browser.
    if (!is_web_address(url) || m_options.navigation_guard(url))
      return;
  }
  hand_to_opener(url, by_user);
}

void Win32Desktop::retire_window(Win32Window* window) {
  auto it = m_windows.find(window->label());
  if (it == m_windows.end() || it->second.get() != window)
    return;
  Win32Window* retired = it->second.release();
  m_windows.erase(it);
  post([retired] { delete retired; });
}

Status Win32Window::build(ICoreWebView2Environment* environment, const std::string& secret) {
  m_secret = secret;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"TavrelDazazeWindow";
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&window_class);
  m_hwnd = CreateWindowExW(0, window_class.lpszClassName, wide(m_options.title).c_str(),
                           WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, nullptr, nullptr, window_class.hInstance, this);
  if (!m_hwnd)
    return make_error(os::last_error_text());
  // The size is an inner (client) size in logical pixels; the process is
  // per-monitor aware, so it is scaled by the DPI of the monitor the window
  // opened on.
  const UINT dpi = GetDpiForWindow(m_hwnd);
  const SIZE frame = windows::frame_size_for_client(m_options.width, m_options.height, dpi);
  SetWindowPos(m_hwnd, nullptr, 0, 0, frame.cx, frame.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The title bar and task switcher take the small icon, Alt+Tab and the
  // taskbar the 32x32 one.
  if (!m_options.icon.pixels.empty()) {
    m_big_icon = windows::icon_from_image(m_options.icon, GetSystemMetricsForDpi(SM_CXICON, dpi));
    m_small_icon = windows::icon_from_image(m_options.icon, GetSystemMetricsForDpi(SM_CXSMICON, dpi));
    if (m_big_icon)
      SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_big_icon));
    if (m_small_icon)
      SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_small_icon));
  }
  ShowWindow(m_hwnd, SW_SHOW);

  HRESULT created = environment->CreateCoreWebView2Controller(
      m_hwnd,
      make_callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
          [this, alive = std::weak_ptr<int>(m_lifetime)](
              HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
            if (FAILED(result))
              return result;
            // The window may have been closed before its view arrived.
            if (alive.expired() || !m_hwnd) {
              if (controller)
                controller->Close();
              return S_OK;
            }
            // The runtime wants somewhere to write each handler's
            // registration; the handlers live as long as the view.
            EventRegistrationToken token{};
            m_controller = controller;
            m_controller->get_CoreWebView2(&m_view);
            RECT bounds;
            GetClientRect(m_hwnd, &bounds);
            m_controller->put_Bounds(bounds);
            // Dropped files reach the page as document events.
            ComPtr<ICoreWebView2Controller4> drops;
            if (SUCCEEDED(m_controller.As(&drops)))
              drops->put_AllowExternalDrop(TRUE);

            if (m_options.bridge == BridgeAccess::On) {
              m_view->AddScriptToExecuteOnDocumentCreated(
                  wide(build_bridge_script(m_secret, m_options.app_origins, {kWebView2Transport}))
                      .c_str(),
                  nullptr);
              m_view->add_WebMessageReceived(
                  make_callback<ICoreWebView2WebMessageReceivedEventHandler>(
                      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                        on_web_message(args);
                        return S_OK;
                      })
                      .Get(),
                  &token);
            }
            // WebView2 runs these scripts in inner frames too; the scripts
            // themselves check the document's origin, and inner frames of
            // other origins fail that check.
            for (const auto& script : m_options.init_scripts)
              m_view->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), nullptr);

            m_view->AddWebResourceRequestedFilter(L"tavrel://*",
                                                  kWebResourceContextAll);
            m_view->add_WebResourceRequested(
                make_callback<ICoreWebView2WebResourceRequestedEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                      ComPtr<ICoreWebView2WebResourceRequest> request;
                      args->get_Request(&request);
                      LPWSTR uri = nullptr;
                      request->get_Uri(&uri);
                      std::string address = take_com_text(uri);
                      SchemeHandler* handler = m_desktop.scheme_handler("tavrel");
                      if (!handler)
                        return S_OK;
                      HttpResponse answer = (*handler)(address);
                      std::wstring headers = L"Content-Type: " + wide(answer.content_type);
                      for (const auto& [name, value] : answer.headers)
                        headers += L"\r\n" + wide(name) + L": " + wide(value);
                      ComPtr<IStream> body;
                      body.Attach(
                          SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                            static_cast<UINT>(answer.body.size())));
                      ComPtr<ICoreWebView2WebResourceResponse> response;
                      m_desktop.environment()->CreateWebResourceResponse(
                          body.Get(), answer.status, answer.status == 200 ? L"OK" : L"Error",
                          headers.c_str(), &response);
                      args->put_Response(response.Get());
                      return S_OK;
                    })
                    .Get(),
                &token);

            // The top frame stays on the app's origin; WebView2 reports
            // top-frame navigations here (inner frames have their own event).
            m_view->add_NavigationStarting(
                make_callback<ICoreWebView2NavigationStartingEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                      LPWSTR uri = nullptr;
                      args->get_Uri(&uri);
                      std::string url = take_com_text(uri);
                      BOOL by_user = FALSE;
                      args->get_IsUserInitiated(&by_user);
                      if (!may_show(url)) {
                        args->put_Cancel(TRUE);
                        // A guarded window's refused address goes nowhere.
                        if (!m_options.navigation_guard)
                          hand_to_opener(url, by_user);
                      }
                      return S_OK;
                    })
                    .Get(),
                &token);
            if (m_options.navigation_guard) {
              // The guard holds for inner frames as well; WebView2 reports
              // their navigations separately.
              m_view->add_FrameNavigationStarting(
                  make_callback<ICoreWebView2NavigationStartingEventHandler>(
                      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                        LPWSTR uri = nullptr;
                        args->get_Uri(&uri);
                        std::string url = take_com_text(uri);
                        if (!m_options.navigation_guard(url))
                          args->put_Cancel(TRUE);
                        return S_OK;
                      })
                      .Get(),
                  &token);
            }
            m_view->add_NewWindowRequested(
                make_callback<ICoreWebView2NewWindowRequestedEventHandler>(
                    [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                      LPWSTR uri = nullptr;
                      args->get_Uri(&uri);
                      std::string url = take_com_text(uri);
                      BOOL by_user = FALSE;
                      args->get_IsUserInitiated(&by_user);
                      args->put_Handled(TRUE);
                      hand_new_window_to_opener(url, by_user);
                      return S_OK;
                    })
                    .Get(),
                &token);
            m_view->Navigate(wide(m_options.url).c_str());
            return S_OK;
          })
          .Get());
  if (FAILED(created))
    return make_error("the webview could not be created");
  return Status::ok();
}

void Win32Window::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Unlike WebKitGTK, WebView2 names the sender's document; a message from
  // anything but the app's page in the top frame is dropped unanswered.
  LPWSTR source = nullptr;
  args->get_Source(&source);
  std::string source_url = take_com_text(source);
  LPWSTR json = nullptr;
  args->get_WebMessageAsJson(&json);
  Json envelope = Json::parse(take_com_text(json), nullptr, false);
  if (!envelope.is_object() || !envelope.contains("id") || !envelope["text"].is_string())
    return;
  Json id = envelope["id"];
  ComPtr<ICoreWebView2> view = m_view;
  auto answer_page = [view, id](const CommandAnswer& answer) {
    Json reply = {{"id", id}, {"answer", encode_answer_for_page(answer)}};
    view->PostWebMessageAsJson(wide(reply.dump()).c_str());
  };
  if (!is_app_origin(source_url, m_options.app_origins) ||
      !is_app_origin(current_url(), m_options.app_origins)) {
    answer_page(CommandAnswer::failure_text(
        "The command bridge refused a message from outside the application page."));
    return;
  }
  auto parsed = parse_bridge_message(envelope["text"].get<std::string>(), m_secret);
  if (parsed.is_error())
    return answer_page(CommandAnswer::failure_text(parsed.error()));
  Responder responder([this](std::function<void()> f) { m_desktop.post(std::move(f)); },
                      answer_page);
  m_desktop.dispatch(CommandRequest{std::move(parsed.value().command),
                                    std::move(parsed.value().arguments), m_options.label,
                                    current_url(), std::move(responder)});
}

// ---------------------------------------------------------------------------

LRESULT CALLBACK Win32Desktop::message_window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                                   LPARAM lparam) {
  auto* desktop = reinterpret_cast<Win32Desktop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Explorer broadcasts this when it (and with it the taskbar) starts again:
  // every tray icon has to be added anew.
  static const UINT taskbar_created = RegisterWindowMessageW(L"TaskbarCreated");
  if (message == kPostedClosure) {
    std::unique_ptr<std::function<void()>> closure(
        reinterpret_cast<std::function<void()>*>(lparam));
    (*closure)();
    return 0;
  }
  if (desktop && taskbar_created != 0 && message == taskbar_created) {
    if (desktop->m_tray_menu)
      desktop->add_tray_icon();
    return 0;
  }
  if (desktop && message == kTrayMessage &&
      (LOWORD(lparam) == WM_RBUTTONUP || LOWORD(lparam) == WM_LBUTTONUP)) {
    POINT at;
    GetCursorPos(&at);
    SetForegroundWindow(hwnd);
    UINT chosen = TrackPopupMenu(desktop->m_tray_menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0,
                                 hwnd, nullptr);
    if (chosen >= kTrayCommandBase &&
        chosen - kTrayCommandBase < desktop->m_tray_options.items.size() &&
        desktop->m_tray_options.on_menu_item)
      desktop->m_tray_options.on_menu_item(
          desktop->m_tray_options.items[chosen - kTrayCommandBase].id);
    return 0;
  }
  if (message == WM_QUERYENDSESSION)
    return TRUE;
  // The session ends: this is the last message the process gets, so the
  // exit runs here, before returning lets the system end the process.
  if (message == WM_ENDSESSION && wparam && desktop) {
    desktop->request_exit(0);
    desktop->m_exit.finish();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

Status Win32Desktop::initialize() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  WNDCLASSW message_class{};
  message_class.lpfnWndProc = message_window_proc;
  message_class.hInstance = GetModuleHandleW(nullptr);
  message_class.lpszClassName = L"TavrelDazazeMessages";
  RegisterClassW(&message_class);
  // A hidden top-level window rather than a message-only one: only
  // top-level windows hear the broadcasts that matter here (WM_ENDSESSION
  // when the user signs out, TaskbarCreated when Explorer restarts).
  m_message_window = CreateWindowExW(WS_EX_TOOLWINDOW, message_class.lpszClassName, L"", WS_POPUP,
                                     0, 0, 0, 0, nullptr, nullptr, message_class.hInstance, nullptr);
  // Without a desktop to put it on (a service session, Wine with no
  // display) a message-only window still carries the event loop.
  if (!m_message_window)
    m_message_window = CreateWindowExW(0, message_class.lpszClassName, L"", 0, 0, 0, 0, 0,
                                       HWND_MESSAGE, nullptr, message_class.hInstance, nullptr);
  if (!m_message_window)
    return make_error("the message window could not be made: " + os::last_error_text());
  SetWindowLongPtrW(m_message_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  TRY_ASSIGN(m_secret, make_bridge_secret());
  // Later starts are heard from now on; their handovers wait in the event
  // loop's queue until it runs.
  listen_for_later_starts();

  // The runtime comes through its loader, which is installed beside the
  // program.
  m_loader = LoadLibraryW(L"WebView2Loader.dll");
  auto create_environment =
      m_loader ? reinterpret_cast<CreateEnvironmentWithOptionsFunction>(
                     GetProcAddress(m_loader, "CreateCoreWebView2EnvironmentWithOptions"))
               : nullptr;
  if (!create_environment)
    return make_error(
        "the WebView2 runtime is not available: WebView2Loader.dll could not be loaded beside "
        "the program");

  // The custom scheme is registered with the environment, as secure and
  // reachable from the app's own origin only.
  auto options = windows::make_com<EnvironmentOptions>();
  auto registration = windows::make_com<CustomSchemeRegistration>(L"tavrel");
  if (!options || !registration)
    return make_error("out of memory");
  const wchar_t* allowed[] = {L"tavrel://localhost"};
  registration->put_TreatAsSecure(TRUE);
  registration->put_HasAuthorityComponent(TRUE);
  registration->SetAllowedOrigins(1, allowed);
  ICoreWebView2CustomSchemeRegistration* registrations[] = {registration.Get()};
  options->SetCustomSchemeRegistrations(1, registrations);

  // The view's profile lives in the state directory: beside the program
  // (the runtime's default) is read-only under Program Files.
  std::wstring data_folder;
  if (!m_options.web_data_folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(m_options.web_data_folder, error);
    data_folder = m_options.web_data_folder.wstring();
  }

  const windows::UniqueHandle ready_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE ready = ready_event.get();
  HRESULT creation_result = E_FAIL;
  auto done = make_callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      [this, ready, &creation_result](HRESULT result, ICoreWebView2Environment* environment) {
        creation_result = result;
        m_environment = environment;
        SetEvent(ready);
        return S_OK;
      });
  HRESULT result = create_environment(
      nullptr, data_folder.empty() ? nullptr : data_folder.c_str(),
      static_cast<ICoreWebView2EnvironmentOptions*>(options.Get()), done.Get());
  if (FAILED(result)) {
    return make_error("the WebView2 runtime is not available (error 0x" +
                      [&] {
                        char text[16];
                        std::snprintf(text, sizeof text, "%08lx",
                                      static_cast<unsigned long>(result));
                        return std::string(text);
                      }() +
                      ")");
  }
  // The environment arrives through the message loop; pump it until then.
  MSG message;
  while (WaitForSingleObject(ready, 0) == WAIT_TIMEOUT &&
         GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (!m_environment)
    return make_error("the WebView2 runtime is not available");
  return Status::ok();
}

void Win32Desktop::listen_for_later_starts() {
  // Each handover is posted to the event loop.
  m_instance->listen([this](windows_backend::InstanceHandover handover) {
    post([this, handover = std::move(handover)] {
      if (m_options.on_second_instance)
        m_options.on_second_instance(handover.arguments, handover.working_folder);
    });
  });
}

void Win32Desktop::add_tray_icon() {
  Shell_NotifyIconW(NIM_DELETE, &m_tray);
  Shell_NotifyIconW(NIM_ADD, &m_tray);
}

Status Win32Desktop::create_tray(const TrayOptions& options) {
  m_tray_options = options;
  m_tray_menu = CreatePopupMenu();
  for (size_t i = 0; i < options.items.size(); ++i)
    AppendMenuW(m_tray_menu, MF_STRING, kTrayCommandBase + i, wide(options.items[i].text).c_str());
  m_tray.cbSize = sizeof m_tray;
  m_tray.hWnd = m_message_window;
  m_tray.uID = 1;
  m_tray.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  m_tray.uCallbackMessage = kTrayMessage;
  m_tray.hIcon = windows::icon_from_image(options.icon, GetSystemMetrics(SM_CXSMICON));
  wcsncpy_s(m_tray.szTip, wide(options.tooltip).c_str(), _TRUNCATE);
  if (!Shell_NotifyIconW(NIM_ADD, &m_tray))
    return make_error("the tray icon could not be created");
  return Status::ok();
}

}  // namespace

Result<std::unique_ptr<Desktop>> create_desktop(const DesktopOptions& options) {
  // The first instance holds the lock in the state directory; a later start
  // finds it taken, hands over through the pipe it names, and ends.
  wchar_t folder[MAX_PATH] = {};
  DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  windows_backend::InstanceHandover handover{
      options.arguments, length > 0 && length < MAX_PATH ? narrow(folder) : std::string()};
  TRY_ASSIGN(auto instance, windows_backend::acquire_instance(options.application_id,
                                                               options.instance_folder, handover));
  if (!instance) {
    // The running instance has the handover; this start ends here.
    std::fflush(nullptr);
    ExitProcess(0);
  }
  auto desktop = std::make_unique<Win32Desktop>(options, std::move(*instance));
  TRY_STATUS(desktop->initialize());
  return std::unique_ptr<Desktop>(std::move(desktop));
}

}  // namespace tavrel::desktop
