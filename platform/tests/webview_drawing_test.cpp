// Whether the webview keeps WebKit's accelerated compositing, by the
// machine's render node and the two variables that tell Mesa and WebKit
// otherwise.

#include "platform/linux/webview_drawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tavrel::desktop::linux_backend {

namespace {

struct Case {
  const char* what;
  bool has_render_node;
  const char* libgl_always_software;
  const char* force_compositing;
  bool keeps;
};

}  // namespace

TEST(WebviewDrawing, CompositesOnlyWithAGraphicsCardUnlessWebKitIsTold) {
  const Case cases[] = {
      {"a graphics card", true, "", "", true},
      {"no render node: software GL", false, "", "", false},
      {"Mesa told to draw in software", true, "1", "", false},
      {"Mesa's yes word in capitals", true, "TRUE", "", false},
      {"Mesa's short yes", true, "y", "", false},
      {"Mesa told not to", true, "0", "", true},
      {"Mesa's no word", true, "false", "", true},
      {"an unknown word leaves Mesa's choice", true, "maybe", "", true},
      {"WebKit told to composite, no render node", false, "", "1", true},
      {"WebKit told to composite over Mesa's software", true, "1", "1", true},
      {"WebKit's variable at 0 is not a request", false, "", "0", false},
  };
  for (const auto& c : cases) {
    const DrawingEnvironment environment{c.has_render_node, c.libgl_always_software,
                                         c.force_compositing};
    EXPECT_EQ(keeps_accelerated_compositing(environment), c.keeps) << c.what;
  }
}

TEST(WebviewDrawing, ReadsTheMachineAndTheVariables) {
  ASSERT_EQ(setenv("LIBGL_ALWAYS_SOFTWARE", "yes", 1), 0);
  ASSERT_EQ(setenv("WEBKIT_FORCE_COMPOSITING_MODE", "1", 1), 0);
  const auto environment = current_drawing_environment();
  EXPECT_EQ(environment.libgl_always_software, "yes");
  EXPECT_EQ(environment.force_compositing, "1");
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
  unsetenv("WEBKIT_FORCE_COMPOSITING_MODE");
  const auto unset = current_drawing_environment();
  EXPECT_EQ(unset.libgl_always_software, "");
  EXPECT_EQ(unset.force_compositing, "");
  // The render node is the machine's: this one's answer matches /dev/dri.
  std::error_code error;
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    found = found || entry.path().filename().string().starts_with("renderD");
  EXPECT_EQ(unset.has_render_node, found);
}

}  // namespace tavrel::desktop::linux_backend
