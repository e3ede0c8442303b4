#pragma once

// Helpers that every native test suite shares: temporary folders, whole-file
// reads and writes, environment variables set for one test, and a wait for a
// condition that another thread or process brings about.

#include <stdlib.h>

#include <chrono>
#include <random>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tavrel::testing {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto& [name, value] : m_saved)
      apply(name, value);
  }
  // Nothing (std::nullopt) unsets the variable.
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!m_saved.contains(name)) {
      const char* old = std::getenv(name.c_str());
      m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    apply(name, value);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    // An empty value removes the variable on Windows.
    ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
#endif
  }
  std::map<std::string, std::optional<std::string>> m_saved;
};

// A fresh folder under the system's temporary folder, removed with
// everything in it when the holder goes, whichever way the test ends.
class TempFolder {
 public:
  TempFolder() {
#if defined(_WIN32)
    // A new folder of a random name: create_directory fails on one that exists.
    std::random_device source;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() /
                       ("tavrel-test-" + std::to_string(source()) + std::to_string(source()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error))
        m_path = candidate;
    }
    if (m_path.empty())
      throw std::runtime_error("could not make a temporary folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("could not make a temporary folder from " + pattern);
    m_path = pattern;
#endif
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

 private:
  std::filesystem::path m_path;
};

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the whole file, making its folder on the way.
inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream(path, std::ios::binary) << text;
}

// A shell script that its owner may run.
inline void write_script(const std::filesystem::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Polls until the condition holds; false if it did not within the limit.
// A synchronisation aid, not a timing assertion: the limit is generous, so
// that a loaded machine only makes the test slower.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tavrel::testing
