/*
 * Gives the compiler the binary layout of the WebView2 COM interfaces; it holds declarations and
 * identifiers, with no running code or state. Control starts at the loader's entry point, which
 * takes an options object and a completion handler. That handler is given the environment, the
 * environment starts a controller whose own handler is given the result, and the controller hands
 * out the view. On the view, each add_ call registers a handler and fills in a token, which the
 * matching remove_ call takes back. InterfaceId ties an interface type to the GUID that
 * QueryInterface compares, so casts between these interfaces go by that GUID.
 */
#pragma once

// The WebView2 interfaces that the window uses, declared by this program:
// no software development kit is needed to build it. Each interface lists
// its methods in the order of its table of function pointers, since that
// order, and not the names, is what the runtime reads; methods that the
// window never calls are still declared, with the argument types the
// runtime passes, so that every later slot lands where the runtime expects
// it. Interface identifiers are the runtime's own (InterfaceId below).
//
// The runtime is reached through WebView2Loader.dll, which is installed
// beside the program and loaded when the desktop starts.
//
// Include after <windows.h> and <objidl.h>.

#include <unknwn.h>

namespace tavrel::webview2 {

// The receipt for one event registration. An add_ call writes it and the matching remove_ call
// takes it by value, so its size of eight bytes is part of the calling contract. A token means
// something only to the event and object that issued it.
struct EventRegistrationToken {
  __int64 value;
};

// These numbers cross into the runtime as plain integers, so they are fixed by its interface and
// cannot be renumbered.
enum MoveFocusReason { kMoveFocusProgrammatic = 0, kMoveFocusNext = 1, kMoveFocusPrevious = 2 };
// Only the value that matches every kind of resource is declared; it is passed to
// AddWebResourceRequestedFilter and its Remove twin.
enum WebResourceContext { kWebResourceContextAll = 0 };

// The handler and argument interfaces below mention these types before they are defined. They use
// them only through pointers, so an incomplete type is enough.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2WebResourceResponse;

// A slot the window does not use; its argument is whatever the runtime
// passes and is never read here.
#define TAVREL_UNUSED_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name(void*) = 0
// One event takes two slots, add_ first and then remove_: TAVREL_UNUSED_EVENT(ContentLoading)
// declares add_ContentLoading and remove_ContentLoading. Replacing a use with typed methods must
// keep both, in that order. The handler is a bare IUnknown pointer, which has the same width as a
// typed one. The last declaration has no semicolon because the place of use supplies it.
#define TAVREL_UNUSED_EVENT(name)                                                      \
  virtual HRESULT STDMETHODCALLTYPE add_##name(IUnknown*, EventRegistrationToken*) = 0; \
  virtual HRESULT STDMETHODCALLTYPE remove_##name(EventRegistrationToken) = 0

// --- Completion and event handlers (implemented by this program) ---------

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  // Called once the environment has been made or has failed; `created` is usable only when
  // `result` is a success. As with any COM input argument, the pointer is borrowed for the call,
  // so an implementation that keeps it must AddRef it.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* created) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  // The same contract as for the environment: test `result` first, and AddRef the controller to
  // hold it after Invoke returns.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* created) = 0;
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  // Strings returned through an LPWSTR* here and in the other runtime interfaces are allocated for
  // the caller, who releases them with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;
  // Succeeds only when the page posted a string. For another kind of value it returns a failure,
  // and get_WebMessageAsJson is the way to read it.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;
};

struct ICoreWebView2WebResourceRequest : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
  // An interface pointer returned through an out parameter carries a reference that the caller
  // must Release.
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  TAVREL_UNUSED_SLOT(get_Headers);
};

// Lists no methods, so this program can only hold a response and pass it on to put_Response. That
// shifts no slots because nothing here derives from it. An interface that did derive from it would
// start its own methods at the wrong place.
struct ICoreWebView2WebResourceResponse : IUnknown {};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  // Takes a response made by the environment's CreateWebResourceResponse. Without a deferral it
  // has to be set before the event handler returns, since the runtime then goes on with what it
  // finds.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  TAVREL_UNUSED_SLOT(GetDeferral);
  TAVREL_UNUSED_SLOT(get_ResourceContext);
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* by_user) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) = 0;
  // Keeps the place of one slot. Counting from zero, IUnknown takes 0 to 2 and the three methods
  // above take 3 to 5, so this is 6 and get_Cancel is 7. Without this line, a call to put_Cancel
  // would land on get_Cancel.
  TAVREL_UNUSED_SLOT(get_RequestHeaders);
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // A TRUE set during the event stops the navigation before it is carried out.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  // In this interface the setters of NewWindow and Handled come before their getters, unlike the
  // other argument interfaces. Reordering them for consistency would swap the calls.
  virtual HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) = 0;
  // With TRUE and no NewWindow set, the runtime opens no window of its own, which leaves the
  // request to the handler.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* by_user) = 0;
  TAVREL_UNUSED_SLOT(GetDeferral);
  TAVREL_UNUSED_SLOT(get_WindowFeatures);
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// Serves two events of the view, add_NavigationStarting for the top document and
// add_FrameNavigationStarting for frames. The arguments do not say which of them fired, so a
// handler that must tell them apart needs a separate object for each.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                           ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// --- The view, its controller and its environment (the runtime's) ---------

struct ICoreWebView2 : IUnknown {
  TAVREL_UNUSED_SLOT(get_Settings);
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  // These four lines stand for eight slots, 9 to 16 counted from zero, so
  // add_FrameNavigationStarting comes at 17.
  TAVREL_UNUSED_EVENT(ContentLoading);
  TAVREL_UNUSED_EVENT(SourceChanged);
  TAVREL_UNUSED_EVENT(HistoryChanged);
  TAVREL_UNUSED_EVENT(NavigationCompleted);
  virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(
      EventRegistrationToken token) = 0;
  TAVREL_UNUSED_EVENT(FrameNavigationCompleted);
  TAVREL_UNUSED_EVENT(ScriptDialogOpening);
  TAVREL_UNUSED_EVENT(PermissionRequested);
  TAVREL_UNUSED_EVENT(ProcessFailed);
  // `done` is declared as IUnknown, but the runtime calls it as its own completion handler type
  // for this method. An object passed here must therefore have the matching Invoke in the slot
  // after IUnknown's three. The same holds for the other `done` parameters typed as IUnknown.
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                                        IUnknown* done) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown* done) = 0;
  // `format` stands in for an enumeration of the runtime, passed as an int of the same size.
  virtual HRESULT STDMETHODCALLTYPE CapturePreview(int format, IStream* image,
                                                   IUnknown* done) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR method, LPCWSTR parameters,
                                                               IUnknown* done) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* id) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* can) = 0;
  virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
  virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR event,
                                                                     IUnknown** receiver) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  TAVREL_UNUSED_EVENT(DocumentTitleChanged);
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR name, VARIANT* object) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  TAVREL_UNUSED_EVENT(ContainsFullScreenElementChanged);
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) = 0;
  // Registering the handler is not enough: the event is raised only for requests that match a
  // filter added with AddWebResourceRequestedFilter.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                  WebResourceContext context) = 0;
  // Removes a filter only when both the address pattern and the context equal those it was added
  // with.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      LPCWSTR uri, WebResourceContext context) = 0;
  TAVREL_UNUSED_EVENT(WindowCloseRequested);
};

struct ICoreWebView2Controller
    : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // The rectangle is in the client coordinates of the parent window. The view does not follow the
  // parent's size by itself, so it has to be set again after a resize.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) = 0;
  TAVREL_UNUSED_EVENT(ZoomFactorChanged);
  virtual HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double factor) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;
  TAVREL_UNUSED_EVENT(MoveFocusRequested);
  TAVREL_UNUSED_EVENT(GotFocus);
  TAVREL_UNUSED_EVENT(LostFocus);
  TAVREL_UNUSED_EVENT(AcceleratorKeyPressed);
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) = 0;
  // The runtime cannot see the parent window move, so the owner reports it, which keeps popups and
  // dialogs of the page in the right place.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Shuts the view down. Releasing the pointers is no substitute for an orderly end, and the view
  // is not to be used afterwards.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) = 0;
};

// Continues the table of its base: get_CoreWebView2 is slot 25 counted from zero, so the methods
// here are 26 and 27. A method added to the base would shift those of this interface and the two
// below.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  TAVREL_UNUSED_SLOT(get_DefaultBackgroundColor);
  // The runtime declares the color as a structure of four bytes in the order A, R, G, B and
  // receives it here as one integer. On little-endian Windows A is therefore the lowest byte:
  // opaque red is 0x0000FFFF.
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(UINT32 argb) = 0;
};

// This interface and ICoreWebView2Controller2 have no InterfaceId below. They are here to carry
// the slots up to ICoreWebView2Controller4, and asking for InterfaceId of either does not compile.
struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  virtual HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RasterizationScale(double scale) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) = 0;
  // While this is TRUE the runtime adjusts the rasterization scale to the monitor itself; with
  // FALSE the owner has to set it.
  virtual HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL value) = 0;
  TAVREL_UNUSED_EVENT(RasterizationScaleChanged);
  virtual HRESULT STDMETHODCALLTYPE get_BoundsMode(int* mode) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BoundsMode(int mode) = 0;
};

struct ICoreWebView2Controller4
    : ICoreWebView2Controller3 {
  // Slot 36 counted from zero, after 26 of the first controller with IUnknown, two of the second
  // and eight of the third. A runtime too old for this interface refuses it in QueryInterface, so
  // that result must be checked before the call.
  virtual HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) = 0;
};

struct ICoreWebView2Environment
    : IUnknown {
  // Returns before the controller exists. The returned HRESULT covers only the start, and the
  // outcome arrives in the handler's Invoke on the same thread, which must keep pumping messages
  // for that to happen.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) = 0;
  // `headers` is a single string with one header per line. The returned response belongs to the
  // caller, who releases it after handing it to put_Response.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
      IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
      ICoreWebView2WebResourceResponse** response) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) = 0;
  TAVREL_UNUSED_EVENT(NewBrowserVersionAvailable);
};

// --- Environment options (implemented by this program) --------------------

struct ICoreWebView2EnvironmentOptions
    : IUnknown {
  // Here the roles are reversed: the runtime calls and this program answers. A returned string
  // must come from CoTaskMemAlloc because the runtime frees it; a pointer to a literal or to a
  // member's buffer would break that.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) = 0;
};

struct ICoreWebView2CustomSchemeRegistration : IUnknown {
  // There is no setter, so an implementation has to know its scheme name from the time it is made.
  virtual HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) = 0;
  // Two allocations are involved: the array and each string in it come from CoTaskMemAlloc, and
  // the caller frees them all. `count` must match the array.
  virtual HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) = 0;
};

struct ICoreWebView2EnvironmentOptions4
    : IUnknown {
  // Returns an array from CoTaskMemAlloc whose elements each carry a reference for the caller.
  // This interface derives directly from IUnknown, not from ICoreWebView2EnvironmentOptions, so
  // the options object implements both and its QueryInterface must answer for each with the right
  // pointer.
  virtual HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) = 0;
};


// The identifiers QueryInterface is asked with.
template <typename Interface>
struct InterfaceId;
// Variadic because the preprocessor does not group by braces: the commas within the last eight
// bytes split them into separate arguments, and __VA_ARGS__ joins them again. The primary template
// is only declared, so an interface without an entry fails to compile instead of yielding an empty
// identifier.
#define TAVREL_INTERFACE_ID(Interface, ...)              \
  template <>                                            \
  struct InterfaceId<Interface> {                       \
    static constexpr GUID value{__VA_ARGS__};          \
  }
// The handler entries are for this program's own QueryInterface, which compares the requested
// identifier with them. A wrong digit in any entry still compiles and shows only at run time, as a
// refused interface.
TAVREL_INTERFACE_ID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d});
TAVREL_INTERFACE_ID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c});
TAVREL_INTERFACE_ID(ICoreWebView2WebMessageReceivedEventHandler, 0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2});
TAVREL_INTERFACE_ID(ICoreWebView2WebResourceRequestedEventHandler, 0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71});
TAVREL_INTERFACE_ID(ICoreWebView2NavigationStartingEventHandler, 0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3});
TAVREL_INTERFACE_ID(ICoreWebView2NewWindowRequestedEventHandler, 0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51});
TAVREL_INTERFACE_ID(ICoreWebView2, 0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e});
TAVREL_INTERFACE_ID(ICoreWebView2Controller, 0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f});
// Asked of a controller at run time; success gives access to the methods of the second and third
// controller interfaces as well, through inheritance.
TAVREL_INTERFACE_ID(ICoreWebView2Controller4, 0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e});
TAVREL_INTERFACE_ID(ICoreWebView2Environment, 0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc});
TAVREL_INTERFACE_ID(ICoreWebView2EnvironmentOptions, 0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5});
TAVREL_INTERFACE_ID(ICoreWebView2CustomSchemeRegistration, 0xd60ac92c, 0x37a6, 0x4b26, {0xa3, 0x9e, 0x95, 0xcf, 0xe5, 0x90, 0x47, 0xbb});
TAVREL_INTERFACE_ID(ICoreWebView2EnvironmentOptions4, 0xac52d13f, 0x0d38, 0x475a, {0x9d, 0xca, 0x87, 0x65, 0x80, 0xd6, 0x79, 0x3e});
#undef TAVREL_INTERFACE_ID

#undef TAVREL_UNUSED_SLOT
#undef TAVREL_UNUSED_EVENT

// The loader's entry point (WebView2Loader.dll).
using CreateEnvironmentWithOptionsFunction = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

}  // namespace tavrel::webview2
