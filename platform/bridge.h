#pragma once

// The toolkit-neutral half of the command bridge: the script that gives the
// page `window.__FERNWICK_NATIVE__`, the checks every incoming message must
// pass, and the envelope of an answer. Each back-end only moves the texts
// between the page and these functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"
#include "platform/result.h"

namespace tavrel::desktop {

// "scheme://host[:port]" of an absolute address as the browser rules read it
// (web_url.h): lower-cased scheme and host, no credentials, no default port.
// Nothing for addresses that do not parse or have no host (about:blank,
// data:, blob:, file:///, "null").
std::optional<std::string> origin_of(std::string_view url);
bool is_app_origin(std::string_view url, const std::vector<std::string>& app_origins);

// Whether the system's handler may be given an address: http:, https:,
// mailto: and tel: ones (the scheme in any case).
bool is_openable_outside(std::string_view url);
// Whether an address is an http: or https: one (the scheme in any case).
bool is_web_address(std::string_view url);
// Whether an address is one of the local server's: http on 127.0.0.1 with a
// port, as the browser rules read it (so "http://127.0.0.1:1@example.com/"
// is not).
bool is_local_server_address(std::string_view url);

// The per-run secret that the top frame's bridge script embeds: 32 random
// bytes as 64 hexadecimal digits.
Result<std::string> make_bridge_secret();

// How the page reaches the host. WebKitGTK posts through a script message
// handler that answers with a promise; WebView2 would post through its own
// channel and answer through a pending-call table.
struct BridgeTransport {
  // A JS expression, evaluated once when the script starts, that yields a
  // function taking the message text and returning a Promise of the answer text.
  std::string post_function_expression;
};

// The document-start script that installs `window.__FERNWICK_NATIVE__`:
// invoke, listen, window.current(), opener, dialog and autostart. It does
// nothing unless the document is on one of `app_origins`, and it keeps the
// secret in a closure that no page script can read.
std::string build_bridge_script(const std::string& secret,
                                const std::vector<std::string>& app_origins,
                                const BridgeTransport& transport);

// The script that hands one host event to the page's listeners.
std::string build_emit_script(const std::string& event, const Json& payload);

// The check for exceptions that escape a noexcept function flags the
// implicit constructors here: the JSON member's noexcept constructor calls
// code that can throw for other kinds of value, never for the null it makes.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct BridgeMessage {
  std::string command;
  Json arguments;  // Always an object.
};

// Reads one message of the bridge script. It is refused unless it is a JSON
// object carrying the right secret, a text command name and an object (or no)
// arguments. The error text says why, for the page.
Result<BridgeMessage> parse_bridge_message(std::string_view text, const std::string& secret);

// The text that resolves the page's pending call: {"ok":true,"value":...} or
// {"ok":false,"error":...}; the bridge script turns it into a resolved or
// rejected promise.
std::string encode_answer_for_page(const CommandAnswer& answer);

// Constant-time comparison, so that the time of a refusal tells nothing about
// how much of a guessed secret was right.
bool secrets_equal(std::string_view a, std::string_view b);

}  // namespace tavrel::desktop
