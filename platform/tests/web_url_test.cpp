#include "platform/web_url.h"

#include <gtest/gtest.h>

namespace tavrel::web {
namespace {

struct HrefCase {
  const char* input;
  const char* href;  // nullptr: the address must not parse.
};

TEST(WebUrl, ParsesAndSerialisesLikeABrowser) {
  const HrefCase cases[] = {
      // Hosts: case, IPv4 short and other-radix forms, IPv6.
      {"HTTPS://Example.COM", "https://example.com/"},
      {"http://ex%41mple.com/", "http://example.com/"},
      {"http://127.1:8080/", "http://127.0.0.1:8080/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://256.0.0.1/", nullptr},
      {"http://1.2.3.4.5/", nullptr},
      {"http://foo.09/", nullptr},
      {"http://foo.0x/", nullptr},
      {"http://[::1]:3000/", "http://[::1]:3000/"},
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
      {"http://[1:0:0:2::3]/", "http://[1:0:0:2::3]/"},
      {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
      {"http://[::1/", nullptr},
      {"http://exa mple.com/", nullptr},
      {"http://m\xC3\xBCnchen.de/", nullptr},
      {"http://%25/", nullptr},
      // Ports: the scheme's default is dropped, others kept, bad ones refused.
      {"http://example.com:80/", "http://example.com/"},
      {"https://example.com:443/a", "https://example.com/a"},
      {"https://example.com:0443/a", "https://example.com/a"},
      {"https://example.com:8443/", "https://example.com:8443/"},
      {"http://host:/", "http://host/"},
      {"http://example.com:65536/", nullptr},
      {"http://example.com:8x/", nullptr},
      {"http://:80/", nullptr},
      // Slashes, blanks and missing parts.
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
      {"http:example.com/x", "http://example.com/x"},
      {"http:///example.com/", "http://example.com/"},
      {"  http://host/\t\n ", "http://host/"},
      {"http://ho\nst/", "http://host/"},
      {"http:///", nullptr},
      {"http://user@/", nullptr},
      {"example.com", nullptr},
      {"1http://x", nullptr},
      {"", nullptr},
      // Credentials.
      {"http://user:pass@host/", "http://user:pass@host/"},
      {"http://a@b@host/", "http://a%40b@host/"},
      {"http://@host/", "http://host/"},
      // Paths, queries and fragments.
      {"http://host/a/../b/./c", "http://host/b/c"},
      {"http://host/a/%2e%2E/b", "http://host/b"},
      {"http://host/a/..", "http://host/"},
      {"http://host/ a", "http://host/%20a"},
      {"http://host?q=a b'", "http://host/?q=a%20b%27"},
      {"http://host#frag ment", "http://host/#frag%20ment"},
      {"http://host/?", "http://host/?"},
      {"http://host/#", "http://host/#"},
      // Other schemes.
      {"about:blank", "about:blank"},
      {"data:text/html,hi there", "data:text/html,hi there"},
      {"foo://Host/P", "foo://Host/P"},
      {"file:///etc/passwd", "file:///etc/passwd"},
  };
  for (const HrefCase& c : cases) {
    SCOPED_TRACE(c.input);
    Result<Url> url = parse_url(c.input);
    if (c.href == nullptr) {
      EXPECT_TRUE(url.is_error()) << url.value().href();
    } else {
      ASSERT_TRUE(url.is_ok()) << url.error();
      EXPECT_EQ(url.value().href(), c.href);
    }
  }
}

TEST(WebUrl, SplitsCredentialsPortPathQueryAndFragment) {
  Result<Url> url = parse_url("https://a%20b:p@Site.example:8443/x/y?k=v#top");
  ASSERT_TRUE(url.is_ok());
  EXPECT_EQ(url.value().scheme, "https");
  EXPECT_EQ(url.value().username, "a%20b");
  EXPECT_EQ(url.value().password, "p");
  EXPECT_EQ(url.value().host, "site.example");
  EXPECT_EQ(url.value().port, 8443);
  EXPECT_EQ(url.value().path(), "/x/y");
  EXPECT_EQ(url.value().query, "k=v");
  EXPECT_EQ(url.value().fragment, "top");
}

TEST(WebUrl, ComparesOrigins) {
  struct OriginCase {
    const char* a;
    const char* b;
    bool same;
  };
  const OriginCase cases[] = {
      {"http://127.0.0.1:5000/a", "http://127.1:5000/b?x#y", true},
      {"http://example.com/", "http://EXAMPLE.com:80/other", true},
      {"http://127.0.0.1:5000/", "http://127.0.0.1:5001/", false},
      {"http://127.0.0.1:5000/", "https://127.0.0.1:5000/", false},
      {"http://127.0.0.1:5000/", "http://localhost:5000/", false},
      {"about:blank", "about:blank", false},
      {"data:text/plain,x", "data:text/plain,x", false},
      {"file:///a", "file:///a", false},
  };
  for (const OriginCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    Result<Url> a = parse_url(c.a);
    Result<Url> b = parse_url(c.b);
    ASSERT_TRUE(a.is_ok() && b.is_ok());
    EXPECT_EQ(a.value().origin().is_same_origin(b.value().origin()), c.same);
  }
  EXPECT_EQ(parse_url("http://127.1:5000/x").value().origin().serialize(), "http://127.0.0.1:5000");
  EXPECT_EQ(parse_url("about:blank").value().origin().serialize(), "null");
}

TEST(WebUrl, SplitsFormPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parse_form_pairs(""), Pairs{});
  EXPECT_EQ(parse_form_pairs("token=a&&b=c&"), (Pairs{{"token", "a"}, {"b", "c"}}));
  EXPECT_EQ(parse_form_pairs("a+b=c%20d=e"), (Pairs{{"a b", "c d=e"}}));
  EXPECT_EQ(parse_form_pairs("x"), (Pairs{{"x", ""}}));
  EXPECT_EQ(parse_form_pairs("=v"), (Pairs{{"", "v"}}));
  EXPECT_EQ(parse_form_pairs("%zz=%4"), (Pairs{{"%zz", "%4"}}));
}

}  // namespace
}  // namespace tavrel::web
