#pragma once

// The account settings file "config.toml" of the state directory: written
// with the built-in defaults on the first start, and brought up to date once
// when an older default lacks the database connection line. The host never
// reads its values afterwards; the local server does.

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace tavrel {

// "https://" followed by the host of the maker's cloud service.
std::string default_cloud_base_url();
// The five default lines, each ending in a line feed.
std::string default_account_settings_text();
// Line 5 of the defaults, with its line feed.
std::string database_connection_line();

// Creates the state directory and "config.toml" in it, or migrates the file.
// The error carries the operating system's text; start-up reports it and
// goes on. A symbolic link, an invalid TOML file and a file whose values are
// not the built-in defaults are all left alone.
Status prepare_account_settings(const std::filesystem::path& state_directory);

}  // namespace tavrel
