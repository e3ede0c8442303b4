/*
 * Holds both directions of the page's command channel, plus the address checks that decide which
 * pages and links count as the application's own. A secret from make_bridge_secret is written into
 * the page by build_bridge_script, comes back inside every message that script posts, and is
 * compared by parse_bridge_message, so both functions must be given the same value. The parsed
 * command is answered through encode_answer_for_page, whose envelope the script unpacks into a
 * resolved or rejected promise. Host events take the other way, through build_emit_script to the
 * script's listeners. The functions here keep no state between calls.
 */
#include "platform/bridge.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/digest.h"
#include "platform/os.h"
#include "platform/web_url.h"

namespace tavrel::desktop {

namespace {

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a byte above 127 can be.
std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The page half of the bridge. The placeholders are replaced by JSON texts,
// so every value lands in the script as a literal and never as code.
constexpr std::string_view kBridgeScriptTemplate = R"JS((function () {
  'use strict';
  var origins = @ORIGINS@;
  var here;
  try {
    here = (location.protocol + '//' + location.host).toLowerCase();
  } catch (e) {
    return;
  }
  if (origins.indexOf(here) < 0) return;
  if (Object.prototype.hasOwnProperty.call(window, '__FERNWICK_NATIVE__')) return;
  var secret = @SECRET@;
  var post = @POST@;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var P = Promise;

  function invoke(cmd, args) {
    if (typeof cmd !== 'string') return P.reject('invoke needs a command name');
    var text;
    try {
      text = stringify({ secret: secret, cmd: cmd, args: args === undefined || args === null ? {} : args });
    } catch (e) {
      return P.reject('invalid args for command ' + cmd + ': ' + String(e));
    }
    return P.resolve()
      .then(function () { return post(text); })
      .then(function (answer) {
        var a = parse(answer);
        if (a.ok) return a.value;
        throw a.error;
      });
  }

  var listeners = new Map();
  var nextListener = 1;
  function listen(event, handler) {
    if (typeof event !== 'string' || typeof handler !== 'function') {
      return P.reject('listen needs an event name and a handler');
    }
    var id = nextListener++;
    var set = listeners.get(event);
    if (!set) {
      set = new Map();
      listeners.set(event, set);
    }
    set.set(id, handler);
    return P.resolve(function unlisten() {
      var s = listeners.get(event);
      if (!s) return;
      s.delete(id);
      if (!s.size) listeners.delete(event);
    });
  }
  function emit(event, payload) {
    var set = listeners.get(event);
    if (!set) return;
    Array.from(set.values()).forEach(function (handler) {
      try {
        handler({ event: event, payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  function windowCommand(name) {
    return function () { return invoke('plugin:window|' + name); };
  }
  var currentWindow = Object.freeze({
    minimize: windowCommand('minimize'),
    toggleMaximize: windowCommand('toggle_maximize'),
    close: windowCommand('close'),
    hide: windowCommand('hide'),
    show: windowCommand('show'),
    setFocus: windowCommand('set_focus'),
    unminimize: windowCommand('unminimize'),
    isVisible: windowCommand('is_visible'),
    isMinimized: windowCommand('is_minimized'),
    isMaximized: windowCommand('is_maximized'),
    isFocused: windowCommand('is_focused'),
    title: windowCommand('title')
  });

  function dialogOptions(options) {
    if (typeof options === 'string') return { title: options };
    return options && typeof options === 'object' ? options : {};
  }
  function messageDialog(buttons) {
    return function (message, options) {
      var o = dialogOptions(options);
      return invoke('plugin:dialog|message', {
        message: String(message),
        title: o.title === undefined ? null : String(o.title),
        kind: o.kind === undefined ? null : String(o.kind),
        buttons: buttons
      });
    };
  }

  var api = Object.freeze({
    invoke: invoke,
    listen: listen,
    window: Object.freeze({ current: function () { return currentWindow; } }),
    opener: Object.freeze({
      openUrl: function (url) { return invoke('plugin:opener|open_url', { url: String(url) }); }
    }),
    dialog: Object.freeze({
      message: messageDialog('Ok'),
      ask: messageDialog('YesNo'),
      confirm: messageDialog('OkCancel'),
      open: function (options) { return invoke('plugin:dialog|open', { options: dialogOptions(options) }); }
    }),
    autostart: Object.freeze({
      enable: function () { return invoke('plugin:autostart|enable'); },
      disable: function () { return invoke('plugin:autostart|disable'); },
      isEnabled: function () { return invoke('plugin:autostart|is_enabled'); }
    }),
    __emit: emit
  });
  Object.defineProperty(window, '__FERNWICK_NATIVE__', {
    value: api, enumerable: false, configurable: false, writable: false
  });

  // Links meant for another browsing context (target _blank, or clicked with
  // Ctrl or Shift held) open in the system's handler. The listener sits on
  // the window in the bubbling phase, so a page handler that took the click
  // itself (preventDefault) wins.
  var openable = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (ev) {
    if (ev.defaultPrevented || ev.button !== 0) return;
    var el = ev.target;
    var a = el && el.closest ? el.closest('a[href]') : null;
    if (!a) return;
    var url;
    try {
      url = new URL(a.href, location.href);
    } catch (e) {
      return;
    }
    if (openable.indexOf(url.protocol) < 0) return;
    if (a.target !== '_blank' && !ev.ctrlKey && !ev.shiftKey) return;
    ev.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href }).catch(function () {});
  });
})();)JS";

// Only the first occurrence is replaced, and a text without the placeholder stays as it was, so
// the template must hold each placeholder once. A later call also searches values put in by
// earlier ones.
void replace_once(std::string& text, std::string_view placeholder, const std::string& value) {
  auto at = text.find(placeholder);
  if (at != std::string::npos)
    text.replace(at, placeholder.size(), value);
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
  // The address is read by the browser rules, so the host sees the same
  // scheme, host and port as the webview does: credentials, a backslash
  // before an "@", a default port or a short IPv4 form cannot make two
  // readings of one address disagree.
  Result<web::Url> parsed = web::parse_url(url);
  if (parsed.is_error())
    return std::nullopt;
  const web::Url& address = parsed.value();
  // The application's own scheme is not one the browser rules give a tuple
  // origin, but the webview serves it as one, and the bridge script compares
  // `location.protocol + "//" + location.host` in lower case: that is the
  // text built here. (The browser rules keep the case of a host under such a
  // scheme; http(s) hosts are lower-cased already.)
  if (!address.host || address.host->empty())
    return std::nullopt;
  std::string origin = address.scheme + "://" + *address.host;
  if (address.port)
    origin += ":" + std::to_string(*address.port);
  return to_lower_ascii(origin);
}

bool is_app_origin(std::string_view url, const std::vector<std::string>& app_origins) {
  auto origin = origin_of(url);
  if (!origin)
    return false;
  for (const auto& allowed : app_origins) {
    if (to_lower_ascii(allowed) == *origin)
      return true;
  }
  return false;
}

namespace {

// The second argument must be in lower case, since only the address is lowered. Its colon is part
// of the match, which keeps "https:" from passing as "http:".
bool has_scheme(std::string_view url, std::string_view scheme_and_colon) {
  return url.size() >= scheme_and_colon.size() &&
         to_lower_ascii(url.substr(0, scheme_and_colon.size())) == scheme_and_colon;
}

}  // namespace

// Looks only at how the text begins and does not parse it: "MAILTO:a" passes, while a leading
// space or a scheme such as "file:" does not.
bool is_openable_outside(std::string_view url) {
  return is_web_address(url) || has_scheme(url, "mailto:") || has_scheme(url, "tel:");
}

bool is_web_address(std::string_view url) {
  return has_scheme(url, "http:") || has_scheme(url, "https:");
}

bool is_local_server_address(std::string_view url) {
  Result<web::Url> parsed = web::parse_url(url);
  return parsed.is_ok() && parsed.value().scheme == "http" &&
         parsed.value().host == "127.0.0.1" && parsed.value().port.has_value();
}

Result<std::string> make_bridge_secret() {
  std::array<uint8_t, 32> bytes{};
  // A failed random source ends here with its error; going on would turn the zero-filled array
  // into a predictable secret.
  auto status = os::fill_random_bytes(bytes);
  if (status.is_error())
    return make_error(status.error());
  return crypto::to_lower_hex(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string build_bridge_script(const std::string& secret,
                                const std::vector<std::string>& app_origins,
                                const BridgeTransport& transport) {
  // The script looks up its own lower-cased location in this array with indexOf, an exact match,
  // so the entries need the same case. An empty list makes the script return before it installs
  // anything.
  Json origins = Json::array();
  for (const auto& o : app_origins)
    origins.push_back(to_lower_ascii(o));
  std::string script(kBridgeScriptTemplate);
  replace_once(script, "@ORIGINS@", origins.dump());
  // dump() adds the quotes and escapes, so the placeholder in the template stands without quotes
  // of its own.
  replace_once(script, "@SECRET@", Json(secret).dump());
  // Inserted as it is, because it must run as code: passed through dump() it would become a
  // string, and post(text) would fail. It must therefore come from the host's back-end and never
  // from page data.
  replace_once(script, "@POST@", transport.post_function_expression);
  return script;
}

// The script does nothing in a document where the bridge was not installed. An event "tick" with
// payload {"n":1} ends up as the call n.__emit("tick",{"n":1}). The replace handler swaps invalid
// UTF-8 for a replacement character, where the default one would throw.
std::string build_emit_script(const std::string& event, const Json& payload) {
  // dump() escapes every character that could end the literal, so neither
  // the name nor the payload can become code.
  return "(function(){var n=window.__FERNWICK_NATIVE__;if(n&&n.__emit)n.__emit(" +
         Json(event).dump(-1, ' ', false, Json::error_handler_t::replace) + "," +
         payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");})();";
}

bool secrets_equal(std::string_view a, std::string_view b) {
  // Only a difference in length returns early, and the length of a bridge secret is fixed at 64
  // digits. Two empty texts compare as equal, so the expected secret must not be empty.
  if (a.size() != b.size())
    return false;
  unsigned char diff = 0;
  // XOR gives zero only for equal bytes, and OR keeps every difference found: 'a' against 'b'
  // leaves 3 in diff, which no later byte can clear. The loop has no early exit, so its length
  // does not depend on where the texts differ.
  for (size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The secret is checked before the command name and arguments are looked at, so a sender without
// it gets the same refusal whatever else the object holds. The secret is not copied into the
// result.
Result<BridgeMessage> parse_bridge_message(std::string_view text, const std::string& secret) {
  // With exceptions off, malformed text yields a discarded value, which the next check turns into
  // an ordinary error.
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object())
    return make_error("The command bridge refused a message that is not a JSON object.");
  auto secret_field = message.find("secret");
  // The order of these tests matters: the iterator must be valid before it is used, and get_ref
  // throws when the field is not a string.
  if (secret_field == message.end() || !secret_field->is_string() ||
      !secrets_equal(secret_field->get_ref<const std::string&>(), secret))
    return make_error("The command bridge refused a message from outside the application page.");
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string())
    return make_error("The command bridge refused a message without a command name.");
  BridgeMessage out;
  out.command = command->get<std::string>();
  auto arguments = message.find("args");
  // Missing and null arguments both become an empty object, so handlers can look up keys without
  // checking the type first. Any other non-object, such as [1], is refused below.
  if (arguments == message.end() || arguments->is_null()) {
    out.arguments = Json::object();
  } else if (arguments->is_object()) {
    // Moving is fine here because the parsed message is not read again; the command name has
    // already been copied out.
    out.arguments = std::move(*arguments);
  } else {
    return make_error("invalid args for command " + out.command +
                      ": the arguments must be a JSON object");
  }
  return out;
}

// The envelope carries either "value" or "error", chosen by ok, and the script reads the one that
// matches. A success with nothing to report still has its member, as {"ok":true,"value":null}.
std::string encode_answer_for_page(const CommandAnswer& answer) {
  Json envelope = Json::object();
  envelope["ok"] = answer.ok;
  envelope[answer.ok ? "value" : "error"] = answer.value;
  // Replacement of invalid UTF-8 keeps one bad byte in a host text from
  // turning the whole answer into an exception.
  return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tavrel::desktop
