/*
 * Runs prepare_account_settings against throwaway folders and compares what config.toml holds
 * afterwards, byte for byte. A missing file is created with the defaults, the older default text
 * gains the database connection line, and other readable content stays as it was. Further tests
 * put something unsuitable under the name or in the folder's path and expect either an exact error
 * text or an untouched file. The expected texts are built from the same build settings constants,
 * so they follow a change of those values.
 */
#include "src/lib/account_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "context/build_settings.h"
#include "platform/tests/test_support.h"

namespace tavrel {

namespace {

namespace fs = std::filesystem;

// The value is put between the quotes without escaping, so it must hold no quote, backslash or
// line break if the result is to be valid TOML.
std::string line(const std::string& key, const std::string& value) {
  return key + " = \"" + value + "\"\n";
}

const std::string kBase = "https://" + std::string(build::kCloudHost);
const std::string kClient(build::kCloudClientId);

// A file written by an older default: everything but the connection line.
const std::string kOldDefaults = line("cloud_base_url", kBase) +
                                 line("cloud_auth_domain", std::string(build::kAuthDomain)) +
                                 line("cloud_client_id", kClient) + line("cloud_audience", kBase);

// Gives a text that differs from the original in the case of one letter only; leading digits and
// punctuation are passed over. A text without letters comes back unchanged and would make the case
// that uses it meaningless.
std::string flip_case_of_first_letter(std::string text) {
  for (auto& c : text) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      c = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
      break;
    }
  }
  return text;
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // The order in which a directory is iterated is unspecified, so the names are sorted to make the
  // list comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(AccountSettings, DefaultTextHasFiveLines) {
  std::string text = default_account_settings_text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(kBase.size(), 26u);
  // The connection line stands last in a fresh file, while a migrated file gets it first. The two
  // texts therefore hold the same five lines in a different order, and neither can stand in for
  // the other in a comparison.
  EXPECT_EQ(text, kOldDefaults + database_connection_line());
  EXPECT_EQ(database_connection_line().size(), 63u);
}

TEST(AccountSettings, FirstStartCreatesTheFolderAndTheDefaults) {
  testing::TempFolder temp;
  auto folder = temp.path() / "a" / "b" / "Tavrel Dazaze";
  ASSERT_TRUE(prepare_account_settings(folder).is_ok());
  EXPECT_EQ(testing::read_file(folder / "config.toml"), default_account_settings_text());
}

TEST(AccountSettings, ExistingFiles) {
  struct Case {
    std::string name;
    std::string before;
    std::string after;  // what the file must hold afterwards
  };
  // Only the first two cases expect a change: the cloud address and the client id both match the
  // defaults and the connection key is absent. Each later case breaks one of these conditions or
  // the TOML itself. The new line goes in front, where it stays a top-level key whatever follows,
  // since a TOML key after a table header belongs to that table.
  const Case cases[] = {
      {"old defaults are migrated", kOldDefaults, database_connection_line() + kOldDefaults},
      {"old defaults with more keys keep them", kOldDefaults + "# mine\nextra = 1\n",
       database_connection_line() + kOldDefaults + "# mine\nextra = 1\n"},
      {"another cloud address is left alone",
       line("cloud_base_url", "https://elsewhere.example") + line("cloud_client_id", kClient),
       line("cloud_base_url", "https://elsewhere.example") + line("cloud_client_id", kClient)},
      {"a client id differing in case is left alone",
       line("cloud_base_url", kBase) + line("cloud_client_id", flip_case_of_first_letter(kClient)),
       line("cloud_base_url", kBase) + line("cloud_client_id", flip_case_of_first_letter(kClient))},
      {"a client id that is not a string is left alone",
       line("cloud_base_url", kBase) + "cloud_client_id = 5\n",
       line("cloud_base_url", kBase) + "cloud_client_id = 5\n"},
      {"a present connection of any type is left alone",
       kOldDefaults + "cloud_database_connection = 5\n",
       kOldDefaults + "cloud_database_connection = 5\n"},
      {"the current defaults are left alone", default_account_settings_text(),
       default_account_settings_text()},
      {"invalid TOML is left alone", kOldDefaults + "this is = = not toml\n",
       kOldDefaults + "this is = = not toml\n"},
  };
  for (const auto& c : cases) {
    testing::TempFolder temp;
    testing::write_file(temp.path() / "config.toml", c.before);
    auto status = prepare_account_settings(temp.path());
    EXPECT_TRUE(status.is_ok()) << c.name << ": " << status.error();
    EXPECT_EQ(testing::read_file(temp.path() / "config.toml"), c.after) << c.name;
    EXPECT_EQ(folder_entries(temp.path()), std::vector<std::string>{"config.toml"})
        << c.name << ": no temporary file is left";
  }
}

TEST(AccountSettings, SymbolicLinkIsLeftAlone) {
  testing::TempFolder temp;
  auto target = temp.path() / "real.toml";
  testing::write_file(target, kOldDefaults);
  fs::create_directory(temp.path() / "state");
  fs::create_symlink(target, temp.path() / "state" / "config.toml");
  ASSERT_TRUE(prepare_account_settings(temp.path() / "state").is_ok());
  // Replacing the file by renaming a new one over it would turn the link into a regular file, and
  // writing through it would change the target, so both ends are checked.
  EXPECT_TRUE(fs::is_symlink(temp.path() / "state" / "config.toml"));
  EXPECT_EQ(testing::read_file(target), kOldDefaults);
}

TEST(AccountSettings, NotUtf8IsAnError) {
  testing::TempFolder temp;
  // The byte 0xFF never occurs in valid UTF-8, so the text cannot be decoded at all. Unlike
  // invalid TOML, which is left alone with an ok status, this is reported as an error.
  testing::write_file(temp.path() / "config.toml", "cloud_base_url = \"\xFF\"\n");
  auto status = prepare_account_settings(temp.path());
  ASSERT_TRUE(status.is_error());
  EXPECT_EQ(status.error(), "stream did not contain valid UTF-8");
}

TEST(AccountSettings, UnusableStateDirectoryIsAnError) {
  testing::TempFolder temp;
  // A regular file stands where a parent folder is needed, so `state` cannot be created beneath
  // it.
  testing::write_file(temp.path() / "file", "in the way");
  auto status = prepare_account_settings(temp.path() / "file" / "state");
  ASSERT_TRUE(status.is_error());
  EXPECT_NE(status.error().find("Not a directory"), std::string::npos) << status.error();
}

TEST(AccountSettings, EmptyStateDirectoryMeansTheCurrentFolder) {
  testing::TempFolder temp;
  auto old = fs::current_path();
  fs::current_path(temp.path());
  auto status = prepare_account_settings("");
  // The current folder belongs to the whole process. It is put back before the first assertion,
  // because a failing ASSERT returns at once and would leave later tests in a folder that is about
  // to be removed.
  fs::current_path(old);
  ASSERT_TRUE(status.is_ok()) << status.error();
  EXPECT_EQ(testing::read_file(temp.path() / "config.toml"), default_account_settings_text());
}

// FIFOs and these errno texts are POSIX.
#if !defined(_WIN32)
TEST(AccountSettings, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
  // Start-up must neither hang on a FIFO nor load a huge file: each is the
  // read error, and the thing under the name is left as it was.
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string error;  // Empty: read, parsed and left alone without an error.
  };
  // Two characters of `# `, 1048573 of `x` and the line feed make 1048576 bytes, exactly the cap.
  // Being one TOML comment, it parses without adding a key, so the file is expected to stay as it
  // is.
  const std::string comment_line = "# " + std::string(1024 * 1024 - 3, 'x') + "\n";
  const Case cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); },
       "Is a directory (os error 21)"},
      {"a 2 MiB file",
       [](const fs::path& p) { testing::write_file(p, std::string(2 * 1024 * 1024, '#')); },
       "larger than 1048576 bytes"},
      {"one byte over the cap",
       [&](const fs::path& p) { testing::write_file(p, comment_line + "x"); },
       "larger than 1048576 bytes"},
      {"exactly the cap", [&](const fs::path& p) { testing::write_file(p, comment_line); }, ""},
  };
  ASSERT_EQ(comment_line.size(), 1024u * 1024u);
  for (const auto& c : cases) {
    testing::TempFolder temp;
    const fs::path path = temp.path() / "config.toml";
    // An ASSERT inside `make` leaves only that lambda and not the test. Opening a FIFO for reading
    // normally blocks until a writer appears, and none ever does here, so a plain open would hang
    // this loop.
    c.make(path);
    auto status = prepare_account_settings(temp.path());
    if (c.error.empty()) {
      EXPECT_TRUE(status.is_ok()) << c.name << ": " << status.error();
      EXPECT_EQ(fs::file_size(path), comment_line.size()) << c.name;
    } else {
      ASSERT_TRUE(status.is_error()) << c.name;
      EXPECT_EQ(status.error(), c.error) << c.name;
    }
    EXPECT_EQ(folder_entries(temp.path()), std::vector<std::string>{"config.toml"}) << c.name;
  }
}
#endif

}  // namespace tavrel
