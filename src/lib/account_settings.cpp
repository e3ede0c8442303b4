#include "src/lib/account_settings.h"

#include <array>

#include <toml++/toml.h>

#include "context/build_settings.h"
#include "platform/digest.h"
#include "platform/os.h"
#include "platform/text.h"

namespace tavrel {

namespace {

namespace fs = std::filesystem;

std::string quoted_line(std::string_view key, std::string_view value) {
  return std::string(key) + " = \"" + std::string(value) + "\"\n";
}

Error io_error(const std::error_code& error) {
  return make_error(error.message() + " (os error " + std::to_string(error.value()) + ")");
}

// Settings files are a few hundred bytes; anything past this is not ours to
// load into memory.
constexpr size_t kMaxSettingsBytes = size_t{1024} * 1024;

Result<std::string> read_text_file(const fs::path& path) {
  TRY_ASSIGN(std::string text, os::read_regular_file(path, kMaxSettingsBytes));
  if (!text::is_valid_utf8(text))
    return make_error("stream did not contain valid UTF-8");
  return text;
}

Result<std::string> random_uuid_v4() {
  std::array<uint8_t, 16> bytes{};
  // Without the random source there is no unique name: an all-zero one
  // would collide with the next run's.
  TRY_STATUS(os::fill_random_bytes(bytes));
  return crypto::format_uuid_v4(bytes, crypto::UuidForm::Hyphenated);
}

bool string_value_equals(const toml::table& table, std::string_view key,
                         std::string_view expected) {
  auto value = table[key].value<std::string>();
  return value && *value == expected;
}

Status migrate_settings(const fs::path& path) {
  // The file's own metadata: a link (wherever it points) is the user's
  // arrangement and is never replaced.
  TRY_ASSIGN(const bool is_link, os::is_link_itself(path));
  if (is_link)
    return Status::ok();

  TRY_ASSIGN(auto first, read_text_file(path));
  toml::table table;
  try {
    table = toml::parse(first);
  } catch (const toml::parse_error&) {
    return Status::ok();
  }
  if (!string_value_equals(table, "cloud_client_id", build::kCloudClientId) ||
      !string_value_equals(table, "cloud_base_url", default_cloud_base_url()) ||
      table.contains("cloud_database_connection"))
    return Status::ok();

  std::string updated = database_connection_line() + first;
  TRY_ASSIGN(std::string uuid, random_uuid_v4());
  fs::path temporary = path.parent_path() / ("config." + uuid + ".tmp");
  Status outcome;
  auto created = os::create_file_exclusively(temporary, updated);
  if (created.is_error())
    outcome = make_error(created.error());
  else if (created.value() == os::NewFile::AlreadyExists)
    outcome = make_error("File exists (os error 17)");
  if (outcome.is_ok()) {
    // Someone (the local server, say) may have changed the file since it was
    // read; then their version stands and ours is dropped.
    auto again = read_text_file(path);
    if (again.is_error()) {
      outcome = make_error(again.error());
    } else if (again.value() == first) {
      std::error_code error;
      fs::rename(temporary, path, error);
      if (error)
        outcome = io_error(error);
    }
  }
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return outcome;
}

}  // namespace

std::string default_cloud_base_url() {
  return "https://" + std::string(build::kCloudHost);
}

std::string database_connection_line() {
  return quoted_line("cloud_database_connection", "Username-Password-Authentication");
}

std::string default_account_settings_text() {
  return quoted_line("cloud_base_url", default_cloud_base_url()) +
         quoted_line("cloud_auth_domain", build::kAuthDomain) +
         quoted_line("cloud_client_id", build::kCloudClientId) +
         quoted_line("cloud_audience", default_cloud_base_url()) + database_connection_line();
}

Status prepare_account_settings(const fs::path& state_directory) {
  // An empty state directory means the current folder, which exists.
  if (!state_directory.empty()) {
    std::error_code error;
    fs::create_directories(state_directory, error);
    if (error)
      return io_error(error);
  }
  fs::path path = state_directory / "config.toml";

  TRY_ASSIGN(auto created, os::create_file_exclusively(path, default_account_settings_text()));
  if (created == os::NewFile::Created)
    return Status::ok();
  return migrate_settings(path);
}

}  // namespace tavrel
