#include "src/studio/studio_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrel::studio {
namespace {

const std::string kToken = std::string(24, 'k');
const std::string kStudioUrl = "http://127.0.0.1:8123/?token=" + kToken;
const std::string kStudioUrlNewToken = "http://127.0.0.1:8123/?token=" + std::string(24, 'n');
const std::string kStudioUrlNewPort = "http://127.0.0.1:9001/?token=" + kToken;

// A window system that records every request and fails the ones it is told
// to. Closing takes effect only when the caller awaits the destruction, as
// with a real toolkit, unless the window is set to linger.
class RecordingStudioHost : public StudioWindowHost {
 public:
  bool exists = false;
  std::optional<std::string> address;
  bool fail_show = false;
  bool fail_focus = false;
  bool fail_close = false;
  bool fail_create = false;
  bool lingers_after_close = false;

  std::vector<std::string> calls;
  std::optional<StudioWindowSpec> created;

  std::optional<ExistingStudioWindow> find_studio_window() override {
    calls.push_back("find");
    if (!exists)
      return std::nullopt;
    return ExistingStudioWindow{address};
  }
  Status show_studio_window() override {
    calls.push_back("show");
    return fail_show ? Status(make_error("no")) : Status::ok();
  }
  Status focus_studio_window() override {
    calls.push_back("focus");
    return fail_focus ? Status(make_error("no")) : Status::ok();
  }
  Status request_studio_window_close() override {
    calls.push_back("close");
    if (fail_close)
      return make_error("no");
    m_closing = true;
    return Status::ok();
  }
  void await_studio_window_destroyed() override {
    calls.push_back("await");
    if (m_closing && !lingers_after_close)
      exists = false;
  }
  Status create_studio_window(const StudioWindowSpec& spec) override {
    calls.push_back("create");
    if (fail_create || exists)
      return make_error("label taken");
    exists = true;
    address = spec.url;
    created = spec;
    return Status::ok();
  }

 private:
  bool m_closing = false;
};

using Calls = std::vector<std::string>;

struct OpenCase {
  const char* name;
  std::string caller;
  std::string url;
  std::optional<std::string> existing_address;  // nullopt: no studio window.
  bool existing_address_unreadable = false;
  void (*configure)(RecordingStudioHost&) = nullptr;
  std::string error;  // Empty: success.
  Calls calls;
};

TEST(StudioWindow, OpenDecidesBetweenShowingReplacingAndCreating) {
  const OpenCase cases[] = {
      {"from another window",
       "creation-studio",
       kStudioUrl,
       std::nullopt,
       false,
       nullptr,
       "Open the studio from Tavrel Dazaze.",
       {}},
      {"from an unlabelled window",
       "",
       kStudioUrl,
       std::nullopt,
       false,
       nullptr,
       "Open the studio from Tavrel Dazaze.",
       {}},
      {"invalid address",
       "main",
       "http://localhost:8123/?token=" + kToken,
       std::nullopt,
       false,
       nullptr,
       "Invalid studio address",
       {}},
      {"no window yet", "main", kStudioUrl, std::nullopt, false, nullptr, "", {"find", "create"}},
      {"same address again",
       "main",
       kStudioUrl,
       kStudioUrl,
       false,
       nullptr,
       "",
       {"find", "show", "focus"}},
      {"new token, same port",
       "main",
       kStudioUrlNewToken,
       kStudioUrl + "#/projects",
       false,
       nullptr,
       "",
       {"find", "show", "focus"}},
      {"another port",
       "main",
       kStudioUrlNewPort,
       kStudioUrl,
       false,
       nullptr,
       "",
       {"find", "close", "await", "create"}},
      {"current address unreadable",
       "main",
       kStudioUrl,
       std::string(),
       true,
       nullptr,
       "",
       {"find", "close", "await", "create"}},
      {"current address opaque",
       "main",
       kStudioUrl,
       "about:blank",
       false,
       nullptr,
       "",
       {"find", "close", "await", "create"}},
      {"show fails",
       "main",
       kStudioUrl,
       kStudioUrl,
       false,
       [](RecordingStudioHost& h) { h.fail_show = true; },
       "Could not show the studio",
       {"find", "show"}},
      {"focus fails",
       "main",
       kStudioUrl,
       kStudioUrl,
       false,
       [](RecordingStudioHost& h) { h.fail_focus = true; },
       "Could not focus the studio",
       {"find", "show", "focus"}},
      {"closing the old window fails",
       "main",
       kStudioUrlNewPort,
       kStudioUrl,
       false,
       [](RecordingStudioHost& h) { h.fail_close = true; },
       "Could not reopen the studio",
       {"find", "close"}},
      {"creation fails",
       "main",
       kStudioUrl,
       std::nullopt,
       false,
       [](RecordingStudioHost& h) { h.fail_create = true; },
       "Could not open the studio",
       {"find", "create"}},
      {"old window never goes away",
       "main",
       kStudioUrlNewPort,
       kStudioUrl,
       false,
       [](RecordingStudioHost& h) { h.lingers_after_close = true; },
       "Could not open the studio",
       {"find", "close", "await", "create"}},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingStudioHost host;
    if (c.existing_address) {
      host.exists = true;
      if (!c.existing_address_unreadable)
        host.address = c.existing_address;
    }
    if (c.configure)
      c.configure(host);
    Status status = open_creation_studio(c.caller, c.url, host);
    if (c.error.empty())
      EXPECT_TRUE(status.is_ok()) << status.error();
    else
      EXPECT_EQ(status.error(), c.error);
    EXPECT_EQ(host.calls, c.calls);
  }
}

TEST(StudioWindow, CreatesTheWindowAsSpecified) {
  RecordingStudioHost host;
  ASSERT_TRUE(open_creation_studio("main", "http://127.1:8123?token=" + kToken, host).is_ok());
  ASSERT_TRUE(host.created.has_value());
  const StudioWindowSpec& spec = *host.created;
  EXPECT_EQ(spec.label, "creation-studio");
  EXPECT_EQ(spec.title, "Tavrel Dazaze \xC2\xB7 Creation Studio");
  EXPECT_EQ(spec.url, kStudioUrl);
  EXPECT_EQ(spec.width, 1180);
  EXPECT_EQ(spec.height, 800);
  EXPECT_EQ(spec.min_width, 760);
  EXPECT_EQ(spec.min_height, 560);
  EXPECT_EQ(spec.origin.serialize(), "http://127.0.0.1:8123");
  EXPECT_TRUE(studio_navigation_guard(spec.origin, "http://127.0.0.1:8123/x"));
  EXPECT_FALSE(studio_navigation_guard(spec.origin, "http://127.0.0.1:9001/"));
}

TEST(StudioWindow, ReplacementLoadsTheNewAddress) {
  RecordingStudioHost host;
  ASSERT_TRUE(open_creation_studio("main", kStudioUrl, host).is_ok());
  ASSERT_TRUE(open_creation_studio("main", kStudioUrlNewToken, host).is_ok());
  EXPECT_EQ(host.address, kStudioUrl) << "a new token on the same port must not reload";
  ASSERT_TRUE(open_creation_studio("main", kStudioUrlNewPort, host).is_ok());
  EXPECT_EQ(host.address, kStudioUrlNewPort);
}

TEST(StudioWindow, CloseChecksTheCallerAndClosesWhatExists) {
  struct CloseCase {
    const char* name;
    std::string caller;
    bool exists;
    bool fail_close;
    std::string error;
    Calls calls;
  };
  const CloseCase cases[] = {
      {"from another window",
       "creation-studio",
       true,
       false,
       "Close the studio from Tavrel Dazaze.",
       {}},
      {"no studio window", "main", false, false, "", {"find"}},
      {"a studio window", "main", true, false, "", {"find", "close"}},
      {"closing fails", "main", true, true, "Could not close the studio", {"find", "close"}},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingStudioHost host;
    host.exists = c.exists;
    host.address = kStudioUrl;
    host.fail_close = c.fail_close;
    Status status = close_creation_studio(c.caller, host);
    if (c.error.empty())
      EXPECT_TRUE(status.is_ok()) << status.error();
    else
      EXPECT_EQ(status.error(), c.error);
    EXPECT_EQ(host.calls, c.calls);
  }
}

}  // namespace
}  // namespace tavrel::studio
