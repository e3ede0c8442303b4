#pragma once

// Errors are values: code that can fail says so in its return type, and the
// error carries the sentence that the user (or the page) will see.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tavrel {

struct Error {
  std::string message;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : m_value(std::in_place_index<1>, std::move(error)) {}

  bool is_ok() const { return m_value.index() == 0; }
  bool is_error() const { return m_value.index() == 1; }
  explicit operator bool() const { return is_ok(); }

  T& value() & { return std::get<0>(m_value); }
  const T& value() const& { return std::get<0>(m_value); }
  T&& value() && { return std::get<0>(std::move(m_value)); }
  const std::string& error() const { return std::get<1>(m_value).message; }
  Error take_error() && { return std::get<1>(std::move(m_value)); }

 private:
  std::variant<T, Error> m_value;
};

// Result of an operation that has nothing to return.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : m_error(std::move(error.message)), m_failed(true) {}
  static Status ok() { return {}; }

  bool is_ok() const { return !m_failed; }
  bool is_error() const { return m_failed; }
  explicit operator bool() const { return is_ok(); }
  const std::string& error() const { return m_error; }

 private:
  std::string m_error;
  bool m_failed = false;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }
inline Error make_error(std::string_view message) { return Error{std::string(message)}; }
inline Error make_error(const char* message) { return Error{std::string(message)}; }

}  // namespace tavrel

// Propagates an error out of the enclosing function, which must itself return
// a Result or a Status. TRY_ASSIGN declares or assigns its first argument from
// the value of a successful Result:
//   TRY_ASSIGN(auto text, read_text_file(path));
// Both are plain statements of standard C++, so every compiler builds them.
// The arguments are a declaration or an identifier, which parentheses would
// break, so the check for unparenthesised macro arguments is off here.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TAVREL_TRY_JOIN_INNER(a, b) a##b
#define TAVREL_TRY_JOIN(a, b) TAVREL_TRY_JOIN_INNER(a, b)
#define TAVREL_TRY_ASSIGN_IMPL(holder, target, expr)   \
  auto&& holder = (expr);                              \
  if (holder.is_error())                               \
    return ::tavrel::make_error(holder.error());       \
  target = std::move(holder).value()
#define TRY_ASSIGN(target, expr) \
  TAVREL_TRY_ASSIGN_IMPL(TAVREL_TRY_JOIN(tavrel_try_, __LINE__), target, expr)
#define TRY_STATUS(expr)                            \
  do {                                              \
    auto&& _tavrel_try = (expr);                    \
    if (_tavrel_try.is_error())                     \
      return ::tavrel::make_error(_tavrel_try.error()); \
  } while (0)
// NOLINTEND(bugprone-macro-parentheses)
