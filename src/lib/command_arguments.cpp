#include "src/lib/command_arguments.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace tavrel {

namespace {

using desktop::Json;

// A text between double quotes, with quotes, backslashes and control
// characters escaped (\n, \r, \t, \0, otherwise \u{hex}), so that the
// received value reads as one line.
std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
      out += escaped;
      continue;
    }
    // The C1 control characters U+0080 to U+009F, encoded as C2 80 to C2 9F.
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\u{%x}", next);
        out += escaped;
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  out += "\"";
  return out;
}

// The shortest text that reads back as the same double, laid out as the
// JSON reader prints a floating-point value: plain decimals with at least
// one digit after the point while the number has at most 16 integer digits
// and no more than 5 leading zeros after the point, otherwise an exponent
// ("1e16", "1.5e-7").
std::string format_floating_point(double value) {
  char buffer[64];
  auto written =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(written.ptr - buffer));
  std::string sign;
  if (!text.empty() && text.front() == '-') {
    sign = "-";
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.')
      digits += c;
  }
  const long exponent = std::strtol(std::string(text.substr(e + 1)).c_str(), nullptr, 10);
  if (digits == "0")
    return sign + "0.0";
  const long length = static_cast<long>(digits.size());
  const long k = exponent - (length - 1);  // value = digits * 10^k
  const long kk = length + k;              // 10^(kk-1) <= value < 10^kk
  std::string out = sign;
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string type_mismatch(const Json& value, std::string_view expected) {
  return "invalid type: " + describe_received_value(value) + ", expected " + std::string(expected);
}

// The member named exactly `key`, or null when the arguments have none (or
// are not an object at all).
const Json* find_member(const Json& arguments, std::string_view key) {
  if (!arguments.is_object())
    return nullptr;
  auto it = arguments.find(std::string(key));
  return it == arguments.end() ? nullptr : &*it;
}

Error missing_key(std::string_view command, std::string_view key) {
  return make_error(argument_failure(
      command, key,
      "command " + std::string(command) + " missing required key " + std::string(key)));
}

}  // namespace

std::string argument_failure(std::string_view command, std::string_view key,
                             std::string_view cause) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(cause);
}

std::string describe_received_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_floating_point(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quote_text(value.get_ref<const std::string&>());
    case Json::value_t::array:
    case Json::value_t::binary:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::discarded:
      break;
  }
  return "null";
}

Result<bool> take_bool_argument(const Json& arguments, std::string_view command,
                                std::string_view key) {
  const Json* value = find_member(arguments, key);
  if (!value)
    return missing_key(command, key);
  if (!value->is_boolean())
    return make_error(argument_failure(command, key, type_mismatch(*value, "a boolean")));
  return value->get<bool>();
}

Result<std::string> take_text_argument(const Json& arguments, std::string_view command,
                                       std::string_view key) {
  const Json* value = find_member(arguments, key);
  if (!value)
    return missing_key(command, key);
  if (!value->is_string())
    return make_error(argument_failure(command, key, type_mismatch(*value, "a string")));
  return value->get<std::string>();
}

Result<std::optional<std::string>> take_optional_text_argument(const Json& arguments,
                                                               std::string_view command,
                                                               std::string_view key) {
  const Json* value = find_member(arguments, key);
  if (!value || value->is_null())
    return std::optional<std::string>();
  if (!value->is_string())
    return make_error(argument_failure(command, key, type_mismatch(*value, "a string")));
  return std::optional<std::string>(value->get<std::string>());
}

}  // namespace tavrel
