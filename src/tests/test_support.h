/*
 * Helpers for tests that touch the environment or the disk, undoing the change when the object's
 * scope ends. Declare a TempFolder before a ScopedEnvironment that points into it: destruction
 * runs in reverse, so the variables are restored before the folder goes.
 */
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace tavrel::testing {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (auto& [name, value] : m_saved) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first set of a name saves the old value. With HOME at /a, setting /b and then /c
    // still puts back /a.
    if (!m_saved.contains(name)) {
      const char* old = std::getenv(name.c_str());
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> m_saved;
};

class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the unique name over the six X's, so it needs a string it can change.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-host-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // Taking an error code keeps remove_all from throwing for a file it cannot delete, which in a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline void write_script(const std::filesystem::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  // The owner needs the execute right, or the script could not be started as a program.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace tavrel::testing
