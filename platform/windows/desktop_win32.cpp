// The desktop layer on Windows: Win32 windows and message loop, the
// WebView2 runtime (through its loader) for the page, Shell_NotifyIconW for
// the tray, a named mutex and pipe for the single instance.
//
// Written against the named Win32 and WebView2 interfaces; this machine
// (Linux) does not build it, and it has not been run. It keeps the same
// promises as platform/linux/desktop_gtk.cpp, and marks where WebView2 works
// differently from WebKitGTK.

#define WIN32_LEAN_AND_MEAN
#include <shellapi.h>
#include <shobjidl.h>
#include <windows.h>
#include <wrl.h>

#include <WebView2.h>

#include <map>
#include <memory>
#include <thread>

#include "platform/bridge.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "platform/windows/wide_text.h"

using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;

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

class Win32Desktop;

class Win32Window final : public Window {
 public:
  Win32Window(Win32Desktop& desktop, WindowOptions options)
      : m_desktop(desktop), m_options(std::move(options)) {}

  Status build(ICoreWebView2Environment* environment, const std::string& secret);

  const std::string& label() const override { return m_options.label; }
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
      m_controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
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
  // Callbacks that may arrive after the window is freed check this first.
  std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};

class Win32Desktop final : public Desktop {
 public:
  Win32Desktop(DesktopOptions options, HANDLE instance_mutex)
      : m_options(std::move(options)),
        m_mutex(instance_mutex),
        m_thread(std::this_thread::get_id()) {}

  Status initialize();

  void post(std::function<void()> closure) override {
    PostMessageW(m_message_window, kPostedClosure, 0,
                 reinterpret_cast<LPARAM>(new std::function<void()>(std::move(closure))));
  }
  bool is_event_loop_thread() const override { return std::this_thread::get_id() == m_thread; }

  int run(std::function<void()> on_ready, std::function<void(RunEvent)> on_run_event) override {
    m_on_run_event = std::move(on_run_event);
    post(std::move(on_ready));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (m_on_run_event)
      m_on_run_event(RunEvent::Exit);
    return m_exit_code;
  }
  void request_exit(int exit_code) override {
    if (m_exiting)
      return;
    m_exiting = true;
    m_exit_code = exit_code;
    if (m_on_run_event)
      m_on_run_event(RunEvent::ExitRequested);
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
    for (auto& [label, window] : m_windows)
      (void)window->evaluate_script(build_emit_script(event, payload));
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

  DesktopOptions m_options;
  HANDLE m_mutex;
  std::thread::id m_thread;
  HWND m_message_window = nullptr;
  ComPtr<ICoreWebView2Environment> m_environment;
  std::map<std::string, SchemeHandler> m_schemes;
  CommandHandler m_command_handler;
  std::map<std::string, std::unique_ptr<Win32Window>> m_windows;
  std::string m_secret;
  std::function<void(RunEvent)> m_on_run_event;
  NOTIFYICONDATAW m_tray{};
  HMENU m_tray_menu = nullptr;
  TrayOptions m_tray_options;
  int m_exit_code = 0;
  bool m_exiting = false;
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
    case WM_GETMINMAXINFO: {
      // The minimum is an inner (client) size in logical pixels.
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      UINT dpi = GetDpiForWindow(m_hwnd);
      RECT frame{0, 0, MulDiv(m_options.min_width, dpi, 96), MulDiv(m_options.min_height, dpi, 96)};
      AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
      info->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
      return 0;
    }
  }
  return DefWindowProcW(m_hwnd, message, wparam, lparam);
}

void Win32Window::hand_to_opener(const std::string& url, bool by_user) {
  for (const char* scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (by_user && _strnicmp(url.c_str(), scheme, strlen(scheme)) == 0) {
      (void)m_desktop.open_url(url);
      return;
    }
  }
}

void Win32Window::hand_new_window_to_opener(const std::string& url, bool by_user) {
  if (m_options.navigation_guard) {
    // A guarded window's own addresses (which may carry its access token)
    // never leave it; only a web address outside it may go to the browser.
    const bool web_address =
        _strnicmp(url.c_str(), "http:", 5) == 0 || _strnicmp(url.c_str(), "https:", 6) == 0;
    if (!web_address || m_options.navigation_guard(url))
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
  RECT frame{0, 0, m_options.width, m_options.height};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  m_hwnd =
      CreateWindowExW(0, window_class.lpszClassName, wide(m_options.title).c_str(),
                      WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, window_class.hInstance, this);
  if (!m_hwnd)
    return make_error(os::last_error_text());
  ShowWindow(m_hwnd, SW_SHOW);

  HRESULT created = environment->CreateCoreWebView2Controller(
      m_hwnd,
      Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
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
                  Callback<ICoreWebView2WebMessageReceivedEventHandler>(
                      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                        on_web_message(args);
                        return S_OK;
                      })
                      .Get(),
                  nullptr);
            }
            // WebView2 runs these scripts in inner frames too; the scripts
            // themselves check the document's origin, and inner frames of
            // other origins fail that check.
            for (const auto& script : m_options.init_scripts)
              m_view->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), nullptr);

            m_view->AddWebResourceRequestedFilter(L"tavrel://*",
                                                  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
            m_view->add_WebResourceRequested(
                Callback<ICoreWebView2WebResourceRequestedEventHandler>(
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
                nullptr);

            // The top frame stays on the app's origin; WebView2 reports
            // top-frame navigations here (inner frames have their own event).
            m_view->add_NavigationStarting(
                Callback<ICoreWebView2NavigationStartingEventHandler>(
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
                nullptr);
            if (m_options.navigation_guard) {
              // The guard holds for inner frames as well; WebView2 reports
              // their navigations separately.
              m_view->add_FrameNavigationStarting(
                  Callback<ICoreWebView2NavigationStartingEventHandler>(
                      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                        LPWSTR uri = nullptr;
                        args->get_Uri(&uri);
                        std::string url = take_com_text(uri);
                        if (!m_options.navigation_guard(url))
                          args->put_Cancel(TRUE);
                        return S_OK;
                      })
                      .Get(),
                  nullptr);
            }
            m_view->add_NewWindowRequested(
                Callback<ICoreWebView2NewWindowRequestedEventHandler>(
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
                nullptr);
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
  if (message == kPostedClosure) {
    std::unique_ptr<std::function<void()>> closure(
        reinterpret_cast<std::function<void()>*>(lparam));
    (*closure)();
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
  if (message == WM_ENDSESSION && desktop) {
    desktop->request_exit(0);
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
  m_message_window = CreateWindowExW(0, message_class.lpszClassName, L"", 0, 0, 0, 0, 0,
                                     HWND_MESSAGE, nullptr, message_class.hInstance, nullptr);
  SetWindowLongPtrW(m_message_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  TRY_ASSIGN(m_secret, make_bridge_secret());

  // The custom scheme is registered with the environment, as secure and
  // reachable from the app's own origin only.
  auto options = Microsoft::WRL::Make<CoreWebView2EnvironmentOptions>();
  ComPtr<ICoreWebView2EnvironmentOptions4> scheme_options;
  if (SUCCEEDED(options.As(&scheme_options))) {
    const wchar_t* allowed[] = {L"tavrel://localhost"};
    auto registration = Microsoft::WRL::Make<CoreWebView2CustomSchemeRegistration>(L"tavrel");
    registration->put_TreatAsSecure(TRUE);
    registration->put_HasAuthorityComponent(TRUE);
    registration->SetAllowedOrigins(1, allowed);
    ICoreWebView2CustomSchemeRegistration* registrations[] = {registration.Get()};
    scheme_options->SetCustomSchemeRegistrations(1, registrations);
  }
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HRESULT result = CreateCoreWebView2EnvironmentWithOptions(
      nullptr, nullptr, options.Get(),
      Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
          [this, ready](HRESULT, ICoreWebView2Environment* environment) {
            m_environment = environment;
            SetEvent(ready);
            return S_OK;
          })
          .Get());
  if (FAILED(result))
    return make_error("the WebView2 runtime is not available");
  // The environment arrives through the message loop; pump it until then.
  MSG message;
  while (WaitForSingleObject(ready, 0) == WAIT_TIMEOUT &&
         GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CloseHandle(ready);
  if (!m_environment)
    return make_error("the WebView2 runtime is not available");
  listen_for_later_starts();
  return Status::ok();
}

void Win32Desktop::listen_for_later_starts() {
  // One pipe instance at a time, served on a thread of its own; each
  // handover is posted to the event loop.
  std::wstring name = L"\\\\.\\pipe\\" + wide(m_options.application_id);
  std::thread([this, name] {
    for (;;) {
      HANDLE pipe = CreateNamedPipeW(
          name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
          PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0, nullptr);
      if (pipe == INVALID_HANDLE_VALUE)
        return;
      if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
        std::string text;
        char buffer[4096];
        DWORD got = 0;
        while (text.size() < 256 * 1024 && ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) &&
               got)
          text.append(buffer, got);
        Json message = Json::parse(text, nullptr, false);
        if (message.is_object()) {
          std::vector<std::string> arguments;
          for (const auto& a : message.value("arguments", Json::array()))
            if (a.is_string())
              arguments.push_back(a.get<std::string>());
          std::string folder = message.value("working_folder", "");
          post([this, arguments, folder] {
            if (m_options.on_second_instance)
              m_options.on_second_instance(arguments, folder);
          });
        }
      }
      CloseHandle(pipe);
    }
  }).detach();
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
  // The icon from its raw pixels: a 32-bit top-down DIB with alpha.
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(options.icon.width);
  header.bV5Height = -static_cast<LONG>(options.icon.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                   &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (color && bits) {
    auto* out = static_cast<uint8_t*>(bits);
    for (size_t i = 0; i + 3 < options.icon.pixels.size(); i += 4) {
      out[i] = options.icon.pixels[i + 2];
      out[i + 1] = options.icon.pixels[i + 1];
      out[i + 2] = options.icon.pixels[i];
      out[i + 3] = options.icon.pixels[i + 3];
    }
    HBITMAP mask = CreateBitmap(static_cast<int>(options.icon.width),
                                static_cast<int>(options.icon.height), 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, color};
    m_tray.hIcon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(color);
  }
  wcsncpy_s(m_tray.szTip, wide(options.tooltip).c_str(), _TRUNCATE);
  if (!Shell_NotifyIconW(NIM_ADD, &m_tray))
    return make_error("the tray icon could not be created");
  return Status::ok();
}

}  // namespace

Result<std::unique_ptr<Desktop>> create_desktop(const DesktopOptions& options) {
  // The first instance owns a mutex named after the application; a later
  // start finds it taken, hands over through the pipe, and ends.
  std::wstring name = wide(options.application_id);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, (L"Local\\" + name).c_str());
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    Json message = {{"arguments", options.arguments}, {"working_folder", narrow(folder)}};
    std::string text = message.dump();
    std::wstring pipe_name = L"\\\\.\\pipe\\" + name;
    for (int attempt = 0; attempt < 50; ++attempt) {
      HANDLE pipe =
          CreateFileW(pipe_name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (pipe != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(pipe);
        break;
      }
      WaitNamedPipeW(pipe_name.c_str(), 100);
    }
    ExitProcess(0);
  }
  auto desktop = std::make_unique<Win32Desktop>(options, mutex);
  TRY_STATUS(desktop->initialize());
  return std::unique_ptr<Desktop>(std::move(desktop));
}

}  // namespace tavrel::desktop
