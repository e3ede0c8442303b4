// The desktop layer over GTK 3, WebKitGTK 4.1 and libayatana-appindicator3.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "platform/bridge.h"
#include "platform/desktop.h"
#include "platform/exit_sequence.h"
#include "platform/linux/glib_holders.h"
#include "platform/linux/loop_post.h"
#include "platform/leak_check.h"
#include "platform/linux/single_instance.h"
#include "platform/linux/webview_drawing.h"
#include "platform/os.h"

namespace tavrel::desktop {

namespace {

constexpr const char* kBridgeHandlerName = "fernwickBridge";
constexpr const char* kEchoHandlerName = "fernwickEcho";

glib::ObjectRef<GdkPixbuf> pixbuf_from_rgba(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
    return {};
  const glib::BytesHolder bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  return glib::ObjectRef<GdkPixbuf>(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

using linux_backend::post_to_main_context;

class GtkDesktop;

// A page's call waiting for its answer. Its WebKit objects may only be
// touched on the event loop thread, so the last owner, wherever it lets go,
// hands their release to that thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

std::shared_ptr<PendingReply> make_pending_reply(WebKitScriptMessageReply* reply,
                                                 JSCContext* context) {
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return std::shared_ptr<PendingReply>(new PendingReply{reply, context}, [](PendingReply* p) {
    post_to_main_context([p]() {
      webkit_script_message_reply_unref(p->reply);
      g_object_unref(p->context);
      delete p;
    });
  });
}

void return_answer(const PendingReply& pending, const CommandAnswer& answer) {
  std::string text = encode_answer_for_page(answer);
  const glib::ObjectRef<JSCValue> value(jsc_value_new_string(pending.context, text.c_str()));
  webkit_script_message_reply_return_value(pending.reply, value.get());
}

class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(GtkDesktop& desktop, WindowOptions options)
      : m_desktop(desktop), m_options(std::move(options)) {}
  ~GtkWebWindow() override {
    // WebKit may keep the view (and its content manager) alive after the
    // window is gone; none of their signals may reach this object after it.
    if (m_content_manager)
      g_signal_handlers_disconnect_by_data(m_content_manager, this);
    if (m_view)
      g_signal_handlers_disconnect_by_data(m_view, this);
    if (m_window) {
      g_signal_handlers_disconnect_by_data(m_window, this);
      gtk_widget_destroy(GTK_WIDGET(m_window));
    }
    if (m_view)
      g_object_unref(m_view);
    if (m_content_manager)
      g_object_unref(m_content_manager);
  }

  Status build(WebKitWebContext* context, const std::string& bridge_secret, bool automation);

  const std::string& label() const override { return m_options.label; }
  Status show() override {
    if (!m_window)
      return window_gone();
    gtk_widget_show(GTK_WIDGET(m_window));
    return Status::ok();
  }
  Status hide() override {
    if (!m_window)
      return window_gone();
    gtk_widget_hide(GTK_WIDGET(m_window));
    return Status::ok();
  }
  Status minimize() override {
    if (!m_window)
      return window_gone();
    gtk_window_iconify(m_window);
    return Status::ok();
  }
  Status unminimize() override {
    if (!m_window)
      return window_gone();
    gtk_window_deiconify(m_window);
    return Status::ok();
  }
  Status toggle_maximize() override {
    if (!m_window)
      return window_gone();
    if (is_maximized())
      gtk_window_unmaximize(m_window);
    else
      gtk_window_maximize(m_window);
    return Status::ok();
  }
  Status set_focus() override {
    if (!m_window)
      return window_gone();
    gtk_window_present(m_window);
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
    return Status::ok();
  }
  Status request_close() override {
    if (!m_window)
      return window_gone();
    // The same path as the window manager's close button: delete-event
    // first, so that the handler may veto.
    if (!on_close_request())
      gtk_widget_destroy(GTK_WIDGET(m_window));
    return Status::ok();
  }
  bool is_visible() const override {
    return m_window && gtk_widget_get_visible(GTK_WIDGET(m_window));
  }
  bool is_minimized() const override {
    GdkWindow* gdk = m_window ? gtk_widget_get_window(GTK_WIDGET(m_window)) : nullptr;
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
  }
  bool is_maximized() const override { return m_window && gtk_window_is_maximized(m_window); }
  bool is_focused() const override { return m_window && gtk_window_is_active(m_window); }
  std::string title() const override {
    const char* t = m_window ? gtk_window_get_title(m_window) : nullptr;
    return t ? t : "";
  }
  Status start_move_drag() override {
    if (!m_window || !gtk_widget_get_realized(GTK_WIDGET(m_window)))
      return make_error("the window is not shown");
    // The page's press reached us as a script message, not as a GTK event,
    // so the pointer's position is asked of the seat and the drag starts
    // with the primary button at that point.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window));
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
      return make_error("no pointer device");
    gint root_x = 0;
    gint root_y = 0;
    gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
    gtk_window_begin_move_drag(m_window, GDK_BUTTON_PRIMARY, root_x, root_y,
                               gtk_get_current_event_time());
    return Status::ok();
  }
  Status evaluate_script(const std::string& script) override {
    if (!m_window)
      return window_gone();
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    return Status::ok();
  }
  std::string current_url() const override {
    if (!m_window)
      return {};
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri ? uri : "";
  }
  void set_event_handler(WindowEventHandler handler) override {
    m_event_handler = std::move(handler);
  }

  WebKitWebView* view() const { return m_view; }
  bool has_bridge() const { return m_options.bridge == BridgeAccess::On; }

 private:
  static Status window_gone() { return make_error("the window has been closed"); }
  // Whether a navigation of the window may go on, by its guard when it has
  // one, else by the app's origins.
  bool may_show(const std::string& url) const {
    if (m_options.navigation_guard)
      return m_options.navigation_guard(url);
    return is_app_origin(url, m_options.app_origins);
  }

  // True when the close was vetoed.
  bool on_close_request() {
    if (m_event_handler && m_event_handler(WindowEvent::CloseRequested) == CloseDecision::Veto)
      return true;
    return false;
  }

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
    return static_cast<GtkWebWindow*>(self)->on_close_request();
  }
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);

  void hand_to_opener(const std::string& url);
  void hand_new_window_to_opener(const std::string& url);

  GtkDesktop& m_desktop;
  WindowOptions m_options;
  std::string m_bridge_secret;
  GtkWindow* m_window = nullptr;
  WebKitWebView* m_view = nullptr;
  WebKitUserContentManager* m_content_manager = nullptr;
  WindowEventHandler m_event_handler;
};

class GtkDesktop final : public Desktop {
 public:
  GtkDesktop(const DesktopOptions& options,
             std::unique_ptr<linux_backend::InstanceLock> instance_lock)
      : m_options(options),
        m_instance_lock(std::move(instance_lock)),
        m_loop_thread(std::this_thread::get_id()) {}

  ~GtkDesktop() override = default;

  Status initialize();

  void post(std::function<void()> closure) override { post_to_main_context(std::move(closure)); }
  bool is_event_loop_thread() const override { return std::this_thread::get_id() == m_loop_thread; }

  int run(std::function<void()> on_ready, std::function<void(RunEvent)> on_run_event) override {
    m_exit.start(std::move(on_run_event));
    m_on_ready = std::move(on_ready);
    // Setup runs first, ahead of every other source of the loop. It makes
    // the main window, and the loop may already hold work that expects that
    // window: under automation, the driver asks for the window's view as
    // soon as its session starts, and a view asked for before setup ran does
    // not exist yet, so the session would fail.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer self) -> gboolean {
          auto* desktop = static_cast<GtkDesktop*>(self);
          if (desktop->m_on_ready)
            desktop->m_on_ready();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    // A session ending, or a kill from a terminal, takes the same road as
    // the tray's Quit, so that the local server never outlives the host.
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
      g_unix_signal_add(
          signal_number,
          [](gpointer self) -> gboolean {
            static_cast<GtkDesktop*>(self)->request_exit(0);
            return G_SOURCE_CONTINUE;
          },
          this);
    }
    gtk_main();
    m_exit.finish();
    return m_exit.exit_code();
  }

  void request_exit(int exit_code) override {
    if (m_exit.request(exit_code))
      gtk_main_quit();
  }

  Status register_scheme(const std::string& scheme, SchemeHandler handler) override;
  void set_command_handler(CommandHandler handler) override {
    m_command_handler = std::move(handler);
  }
  Result<Window*> create_window(const WindowOptions& options) override;
  Window* find_window(const std::string& label) override {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
  }
  void emit(const std::string& event, const Json& payload) override {
    // Host events are the app page's business: a window of another page
    // (the studio's, served by the local server) never hears them.
    std::string script = build_emit_script(event, payload);
    for (auto& [label, window] : m_windows) {
      if (window->has_bridge())
        (void)window->evaluate_script(script);
    }
  }
  Status create_tray(const TrayOptions& options) override;
  void show_message_dialog(const MessageDialogOptions& options,
                           std::function<void(bool)> done) override;
  void show_file_dialog(const FileDialogOptions& options,
                        std::function<void(std::optional<std::vector<std::string>>)> done) override;
  Status open_url(const std::string& url) override {
    glib::ErrorHolder error;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error.error))
      return make_error(error.text());
    return Status::ok();
  }
  std::optional<std::filesystem::path> resource_dir() const override {
    // An installed program lives in <prefix>/bin and keeps its resources in
    // <prefix>/lib/<program>; a program run from its build folder has none.
    auto exe = os::executable_path();
    if (!exe || exe->parent_path().filename() != "bin")
      return std::nullopt;
    auto candidate = exe->parent_path().parent_path() / "lib" / m_options.program_name;
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error))
      return candidate;
    return std::nullopt;
  }

  void dispatch(CommandRequest request) {
    if (m_command_handler)
      m_command_handler(std::move(request));
    else
      request.responder.reject_text("Command " + request.command + " not found");
  }
  // Takes a destroyed window out of the table at once, so that its label is
  // free again, and frees the object once the destroy handlers that may
  // still be running on it have returned.
  void retire_window(GtkWebWindow* window) {
    auto it = m_windows.find(window->label());
    if (it == m_windows.end() || it->second.get() != window)
      return;
    auto* retired = it->second.release();
    m_windows.erase(it);
    post_to_main_context([retired] { delete retired; });
  }
  WebKitWebView* automation_view() const {
    for (auto& [label, window] : m_windows) {
      if (window->has_bridge())
        return window->view();
    }
    return nullptr;
  }

 private:
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  DesktopOptions m_options;
  std::unique_ptr<linux_backend::InstanceLock> m_instance_lock;
  std::thread::id m_loop_thread;
  WebKitWebContext* m_context = nullptr;
  std::map<std::string, SchemeHandler> m_schemes;
  CommandHandler m_command_handler;
  std::map<std::string, std::unique_ptr<GtkWebWindow>> m_windows;
  std::string m_bridge_secret;
  std::function<void()> m_on_ready;
  ExitSequence m_exit;
  AppIndicator* m_indicator = nullptr;
  GtkWidget* m_tray_menu = nullptr;
  std::function<void(const std::string&)> m_on_tray_item;
};

// ---------------------------------------------------------------------------
// Window

Status GtkWebWindow::build(WebKitWebContext* context, const std::string& bridge_secret,
                           bool automation) {
  m_bridge_secret = bridge_secret;
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  auto add_script = [&](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  };
  if (has_bridge()) {
    BridgeTransport transport{
        std::string("(function(){var w=window.webkit,h=w&&w.messageHandlers&&w.messageHandlers.") +
        kBridgeHandlerName +
        ";if(!h)return function(){return Promise.reject('The command bridge is not "
        "available.');};var p=h.postMessage;return function(t){return p.call(h,t);};})()"};
    add_script(build_bridge_script(m_bridge_secret, m_options.app_origins, transport));
    // The handler lives on this window's manager only: no other window's
    // page can reach the host's commands at all.
    g_signal_connect(
        manager, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
        G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, kBridgeHandlerName, nullptr);
    if (automation) {
      // Only under WebDriver (test builds): a handler that answers every
      // message with itself at once, the bare round trip that the command
      // benchmark measures the bridge against in the same view.
      g_signal_connect(
          manager, (std::string("script-message-with-reply-received::") + kEchoHandlerName).c_str(),
          G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer) -> gboolean {
            webkit_script_message_reply_return_value(reply, message);
            return TRUE;
          }),
          nullptr);
      webkit_user_content_manager_register_script_message_handler_with_reply(
          manager, kEchoHandlerName, nullptr);
    }
  }
  for (const auto& source : m_options.init_scripts)
    add_script(source);
  if (automation) {
    // Test builds under automation write the page's console to standard
    // output (below). The start-up benchmark reads from there the moment the
    // page marks its booted view: the first view with its restored session
    // drawn; and, on the same line, when the page started (in ms since the
    // epoch) and its marks (in ms since its start), from which it prints
    // where the time went.
    add_script(
        "new PerformanceObserver(function(l,o){if(!l.getEntriesByName('tavrel:booted').length)"
        "return;o.disconnect();var m={};performance.getEntriesByType('mark').forEach(function(e){"
        "if(e.name.indexOf('tavrel:')===0&&!(e.name in m))m[e.name]=Math.round(e.startTime);});"
        "console.info('tavrel:booted-view '+JSON.stringify({origin:performance.timeOrigin,marks:m}));})"
        ".observe({type:'mark',buffered:true});");
  }

  m_view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                   "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  // The window owns the view as a widget; these references keep the view
  // and its content manager until this GtkWebWindow has disconnected from
  // them.
  g_object_ref_sink(m_view);
  m_content_manager = manager;
  WebKitSettings* settings = webkit_web_view_get_settings(m_view);
  if (automation)
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  // Without a graphics card the window draws without WebKit's compositing:
  // through the software GL it both costs more memory and draws frames more
  // slowly (see webview_drawing.h).
  if (!linux_backend::keeps_accelerated_compositing(linux_backend::current_drawing_environment()))
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);

  m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(m_window, m_options.title.c_str());
  gtk_window_set_default_size(m_window, m_options.width, m_options.height);
  if (m_options.min_width > 0 || m_options.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = m_options.min_width;
    hints.min_height = m_options.min_height;
    gtk_window_set_geometry_hints(m_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (const auto icon = pixbuf_from_rgba(m_options.icon))
    gtk_window_set_icon(m_window, icon.get());
  // Files dropped on the window are left to WebKit, which gives them to the
  // page as document drag-and-drop events; the window adds no drop target.
  gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
  g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);

  webkit_web_view_load_uri(m_view, m_options.url.c_str());
  gtk_widget_show_all(GTK_WIDGET(m_window));
  return Status::ok();
}

void GtkWebWindow::hand_new_window_to_opener(const std::string& url) {
  if (m_options.navigation_guard) {
    // A guarded window's own addresses (which may carry its access token)
    // never leave it; only a web address outside it may go to the browser.
    if (!is_web_address(url) || m_options.navigation_guard(url))
      return;
  }
  hand_to_opener(url);
}

void GtkWebWindow::hand_to_opener(const std::string& url) {
  if (!is_openable_outside(url))
    return;
  auto status = m_desktop.open_url(url);
  if (status.is_error())
    std::fprintf(stderr, "[fernwick] could not open %s: %s\n", url.c_str(), status.error().c_str());
}

gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // The one place that tells the top frame from inner frames: a top-frame
    // load that left the app's origin (a loopback page, a data: document)
    // is dropped before it commits, and the app's page stays.
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
      return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
    if (uri && window->may_show(uri))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation_decision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation_decision);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string url = uri ? uri : "";

  // Only what the user asked for reaches the system's browser: a page (or a
  // preview inside it) that navigates by script on its own is refused, but
  // cannot make the desktop open addresses.
  const bool by_user = webkit_navigation_action_is_user_gesture(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The window never opens another window of its own.
    webkit_policy_decision_ignore(decision);
    if (by_user)
      window->hand_new_window_to_opener(url);
    return TRUE;
  }
  if (window->m_options.navigation_guard) {
    // A guarded window asks its guard before anything is requested, in
    // every frame, and a refused address is simply not loaded: it is not
    // handed on to the system's browser either.
    if (window->m_options.navigation_guard(url))
      return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (is_app_origin(url, window->m_options.app_origins))
    return FALSE;
  // about: documents get no response of their own, so the top frame's check
  // below never sees them: about:blank would blank the window for good. Only
  // the sandboxed previews' srcdoc documents are about: addresses the page
  // uses, and only in inner frames.
  if (g_ascii_strncasecmp(url.c_str(), "about:", 6) == 0 && url != "about:srcdoc") {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Inner frames may show what the page's content policy lets them show
  // (the local server's previews, blob: and data: documents). This decision
  // cannot tell frames apart, so the top frame is held to the app's origin
  // when its response arrives (above).
  if (!is_openable_outside(url) || is_local_server_address(url))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  if (by_user)
    window->hand_to_opener(url);
  return TRUE;
}

void GtkWebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  if (event != WEBKIT_LOAD_COMMITTED || window->m_options.navigation_guard ||
      window->m_options.app_origins.empty())
    return;
  // The last line of the rule that the window shows only the app: should a
  // document of another origin ever commit in the top frame, the app's page
  // takes its place at once.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri && !is_app_origin(uri, window->m_options.app_origins)) {
    // Only the scheme: the address itself may carry what the log must not.
    std::string scheme(uri, std::strcspn(uri, ":"));
    std::fprintf(stderr,
                 "[fernwick] the window left the application for a %s: page; reloading it\n",
                 scheme.c_str());
    webkit_web_view_load_uri(view, window->m_options.url.c_str());
  }
}

GtkWidget* GtkWebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (webkit_navigation_action_is_user_gesture(action))
    static_cast<GtkWebWindow*>(self)->hand_new_window_to_opener(uri ? uri : "");
  return nullptr;
}

void GtkWebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  window->m_window = nullptr;
  // Out of the table first: whoever hears Destroyed may create a new
  // window under the same label at once.
  window->m_desktop.retire_window(window);
  if (window->m_event_handler)
    window->m_event_handler(WindowEvent::Destroyed);
}

gboolean GtkWebWindow::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                         WebKitScriptMessageReply* reply, gpointer self) {
  auto* window = static_cast<GtkWebWindow*>(self);
  auto pending = make_pending_reply(reply, jsc_value_get_context(message));

  std::string page_url = window->current_url();
  // The message itself names no frame or origin: the view's address tells
  // which page the top frame shows, and the secret tells that the top frame's
  // bridge script sent it (a cross-origin inner frame cannot read it).
  if (!is_app_origin(page_url, window->m_options.app_origins)) {
    return_answer(*pending, CommandAnswer::failure_text(
                                "The command bridge refused a message from outside the "
                                "application page."));
    return TRUE;
  }
  std::string text;
  if (jsc_value_is_string(message)) {
    const glib::StringHolder raw(jsc_value_to_string(message));
    text = raw ? raw.get() : "";
  }
  auto parsed = parse_bridge_message(text, window->m_bridge_secret);
  if (parsed.is_error()) {
    return_answer(*pending, CommandAnswer::failure_text(parsed.error()));
    return TRUE;
  }
  Responder responder(post_to_main_context,
                      [pending](const CommandAnswer& answer) { return_answer(*pending, answer); });
  window->m_desktop.dispatch(
      CommandRequest{std::move(parsed.value().command), std::move(parsed.value().arguments),
                     window->m_options.label, page_url, std::move(responder)});
  return TRUE;
}

// ---------------------------------------------------------------------------
// Desktop

Status GtkDesktop::initialize() {
  m_context = webkit_web_context_get_default();
  auto secret = make_bridge_secret();
  if (secret.is_error())
    return make_error(secret.error());
  m_bridge_secret = std::move(secret.value());
  if (m_options.automation == Automation::Allowed) {
    webkit_web_context_set_automation_allowed(m_context, TRUE);
    g_signal_connect(m_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  if (m_instance_lock) {
    m_instance_lock->listen([this](linux_backend::InstanceHandover handover) {
      if (m_options.on_second_instance)
        m_options.on_second_instance(std::move(handover.arguments),
                                     std::move(handover.working_folder));
    });
  }
  return Status::ok();
}

void GtkDesktop::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer self) {
  auto* desktop = static_cast<GtkDesktop*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, desktop->m_options.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     return static_cast<GtkDesktop*>(data)->automation_view();
                   }),
                   desktop);
}

Status GtkDesktop::register_scheme(const std::string& scheme, SchemeHandler handler) {
  auto [it, inserted] = m_schemes.emplace(scheme, std::move(handler));
  if (!inserted)
    return make_error("the scheme " + scheme + " is registered already");
  webkit_web_context_register_uri_scheme(
      m_context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* handler = static_cast<SchemeHandler*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        HttpResponse answer = (*handler)(uri ? uri : "");
        auto* body = new std::string(std::move(answer.body));
        const glib::BytesHolder bytes(g_bytes_new_with_free_func(
            body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
            body));
        const glib::ObjectRef<GInputStream> stream(
            g_memory_input_stream_new_from_bytes(bytes.get()));
        const glib::ObjectRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
            stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
        webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                              nullptr);
        webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
        for (const auto& [name, value] : answer.headers)
          soup_message_headers_append(headers, name.c_str(), value.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // Takes ownership.
        webkit_uri_scheme_request_finish_with_response(request, response.get());
      },
      &it->second, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return Status::ok();
}

Result<Window*> GtkDesktop::create_window(const WindowOptions& options) {
  if (m_windows.contains(options.label))
    return make_error("a window with the label " + options.label + " already exists");
  auto window = std::make_unique<GtkWebWindow>(*this, options);
  bool automation =
      m_options.automation == Automation::Allowed && options.bridge == BridgeAccess::On;
  TRY_STATUS(window->build(m_context, m_bridge_secret, automation));
  Window* raw = window.get();
  m_windows.emplace(options.label, std::move(window));
  return raw;
}

Status GtkDesktop::create_tray(const TrayOptions& options) {
  if (m_indicator)
    return make_error("the tray icon exists already");
  // The indicator takes its icon from a file; it goes into the private
  // runtime folder, under a name of this program.
  std::string icon_folder;
  std::string icon_name = options.id + "-tray";
  if (auto folder = linux_backend::instance_folder(); folder.is_ok()) {
    if (const auto pixbuf = pixbuf_from_rgba(options.icon)) {
      auto path = folder.value() / (icon_name + ".png");
      glib::ErrorHolder error;
      if (gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &error.error, nullptr))
        icon_folder = folder.value().string();
    }
  }
  // The indicator's fallback (a status icon, when no StatusNotifierWatcher
  // runs) walks the icon theme's search path looking for its own folder and
  // reads past the path's end when the folder is not on it; on it, the walk
  // stops there.
  if (!icon_folder.empty())
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon_folder.c_str());
  m_indicator = app_indicator_new_with_path(
      options.id.c_str(), icon_folder.empty() ? "application-x-executable" : icon_name.c_str(),
      APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
      icon_folder.empty() ? nullptr : icon_folder.c_str());
  if (!m_indicator)
    return make_error("the tray icon could not be created");
  app_indicator_set_title(m_indicator, options.tooltip.c_str());
  m_on_tray_item = options.on_menu_item;
  m_tray_menu = gtk_menu_new();
  for (const auto& item : options.items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data_full(G_OBJECT(entry), "tavrel-item-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* menu_item, gpointer self) {
                       auto* desktop = static_cast<GtkDesktop*>(self);
                       const char* id = static_cast<const char*>(
                           g_object_get_data(G_OBJECT(menu_item), "tavrel-item-id"));
                       if (desktop->m_on_tray_item && id)
                         desktop->m_on_tray_item(id);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(m_tray_menu), entry);
  }
  gtk_widget_show_all(m_tray_menu);
  app_indicator_set_menu(m_indicator, GTK_MENU(m_tray_menu));
  app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_ACTIVE);
  return Status::ok();
}

void GtkDesktop::show_message_dialog(const MessageDialogOptions& options,
                                     std::function<void(bool)> done) {
  GtkMessageType type = options.kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                        : options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                               : GTK_MESSAGE_INFO;
  GtkButtonsType buttons = options.buttons == MessageButtons::YesNo      ? GTK_BUTTONS_YES_NO
                           : options.buttons == MessageButtons::OkCancel ? GTK_BUTTONS_OK_CANCEL
                                                                         : GTK_BUTTONS_OK;
  GtkWindow* parent = nullptr;
  if (auto* main = static_cast<GtkWebWindow*>(find_window("main")))
    parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(main->view())));
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, buttons,
                                             "%s", options.message.c_str());
  if (!options.title.empty())
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  auto* callback = new std::function<void(bool)>(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* cb = static_cast<std::function<void(bool)>*>(data);
        bool accepted = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
        gtk_widget_destroy(GTK_WIDGET(d));
        if (*cb)
          (*cb)(accepted);
      }),
      callback,
      [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      GConnectFlags(0));
  gtk_widget_show(dialog);
}

void GtkDesktop::show_file_dialog(
    const FileDialogOptions& options,
    std::function<void(std::optional<std::vector<std::string>>)> done) {
  GtkFileChooserAction action = options.target == FileDialogTarget::Folder
                                    ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWindow* parent = nullptr;
  if (auto* main = static_cast<GtkWebWindow*>(find_window("main")))
    parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(main->view())));
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      options.title.empty() ? nullptr : options.title.c_str(), parent, action, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser),
                                       options.selection == FileDialogSelection::Many);
  if (!options.default_path.empty())
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.default_path.c_str());
  using Done = std::function<void(std::optional<std::vector<std::string>>)>;
  auto* callback = new Done(std::move(done));
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* cb = static_cast<Done*>(data);
        std::optional<std::vector<std::string>> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
          chosen.emplace();
          // The list and its names are ours; they go however the copy ends.
          const glib::StringListHolder names(
              gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
          for (GSList* n = names.get(); n; n = n->next)
            chosen->emplace_back(static_cast<char*>(n->data));
        }
        if (*cb)
          (*cb)(std::move(chosen));
        g_object_unref(dialog);
      }),
      callback, [](gpointer data, GClosure*) { delete static_cast<Done*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

Result<std::unique_ptr<Desktop>> create_desktop(const DesktopOptions& options) {
  std::error_code error;
  auto cwd = std::filesystem::current_path(error);
  TRY_ASSIGN(auto instance, linux_backend::acquire_instance(
                                options.application_id, options.instance_folder,
                                {options.arguments, error ? std::string() : cwd.string()}));
  if (!instance) {
    // The running instance has the handover; this start ends here.
    std::fflush(nullptr);
    std::_Exit(exit_code_after_leak_check(0));
  }
  g_set_prgname(options.program_name.c_str());
  g_set_application_name(options.product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return make_error(std::string("cannot open display: ") + (display ? display : ""));
  }
  auto desktop = std::make_unique<GtkDesktop>(options, std::move(*instance));
  TRY_STATUS(desktop->initialize());
  return std::unique_ptr<Desktop>(std::move(desktop));
}

}  // namespace tavrel::desktop
