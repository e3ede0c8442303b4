/*
 * Checks how addresses under the app origin become HTTP responses: which stored file answers, and
 * with what media type, headers and policy. Most requests go through serve_asset over a store that
 * AssetFixture builds in memory; the smaller tests call the store, media_type_for and
 * make_asset_key directly. The fixture owns the compressed bytes the store is given a pointer to,
 * so each test keeps it in a local variable for as long as the store is used. Its script hashes
 * are plain text made from the keys, which lets the expected policy be written out by hand.
 */
#include "context/asset_store.h"

#include <gtest/gtest.h>

#include "context/app_config.h"
#include "context/tests/asset_fixture.h"

namespace tavrel::context {

namespace {

const std::string kPage = "<!doctype html><script>boot()</script><div id=root></div>";
const std::string kMain = "console.log('main')";
const std::string kCsv =
    "week,orders,revenue_usd\n1,120,7200\n2,156,9360\n3,180,10800\n4,204,12240\n";
// The eight PNG signature bytes come first because the media type of a file with an unhelpful
// extension is judged from its content.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

// broken.txt is a listed file whose stream does not decompress, so it has an entry but no readable
// content. The returned temporary is built directly in the caller's variable, so the views the
// fixture's members hold into each other stay valid.
testing::AssetFixture make_fixture() {
  return testing::AssetFixture(
      {
          {"/index.html", kPage},
          {"/assets/index-Dh7MbnZ2.js", kMain},
          {"/assets/pdf.worker.min-yatZIOMy.mjs", "worker()"},
          {"/assets/index-MZA0cYPJ.css", "body{}"},
          {"/tavrel/examples/sales.csv", kCsv},
          {"/tavrel/icon.png", kPng},
          {"/tavrel/broken.txt", "never seen"},
      },
      {"/tavrel/broken.txt"}, {{"/index.html", {"'sha256-inline'"}}});
}

// Names are compared exactly, case included, and the first match wins. An absent header gives
// nullopt, which keeps it distinct from one with an empty value.
std::optional<std::string> header(const desktop::HttpResponse& response, const std::string& name) {
  for (const auto& [n, v] : response.headers) {
    if (n == name)
      return v;
  }
  return std::nullopt;
}

}  // namespace

TEST(AssetStore, PathsResolveAsThePageExpects) {
  auto fixture = make_fixture();
  auto store = fixture.store();
  auto policy = make_content_security_policy();
  struct Case {
    std::string address;
    std::string body;
    std::string type;
  };
  // A path that matches no file answers with the index page and status 200, so the front-end can
  // route addresses such as /settings/ itself. Queries and fragments are cut, %2E is decoded, and
  // empty or "." segments are dropped. Keys are case-sensitive and ".." is not resolved:
  // assets/../tavrel/examples/sales.csv yields the page, not the CSV. A file that fails to
  // decompress falls back the same way.
  const Case cases[] = {
      {"tavrel://localhost", kPage, "text/html"},
      {"tavrel://localhost/", kPage, "text/html"},
      {"tavrel://localhost/index.html", kPage, "text/html"},
      {"tavrel://localhost/settings", kPage, "text/html"},
      {"tavrel://localhost/settings/", kPage, "text/html"},
      {"tavrel://localhost/a/b/c", kPage, "text/html"},
      {"tavrel://localhost/assets/index-Dh7MbnZ2.js?v=1", kMain, "text/javascript"},
      {"tavrel://localhost/assets/index-Dh7MbnZ2.js#top", kMain, "text/javascript"},
      {"tavrel://localhost/assets//./index-Dh7MbnZ2.js", kMain, "text/javascript"},
      {"tavrel://localhost/assets/pdf.worker.min-yatZIOMy.mjs", "worker()", "text/javascript"},
      {"tavrel://localhost/assets/index-MZA0cYPJ.css", "body{}", "text/css"},
      {"tavrel://localhost/tavrel/examples/sales.csv", kCsv, "text/csv"},
      {"tavrel://localhost/tavrel/examples/sales%2Ecsv", kCsv, "text/csv"},
      {"tavrel://localhost/tavrel/examples/", kPage, "text/html"},
      {"tavrel://localhost/INDEX.HTML", kPage, "text/html"},
      {"tavrel://localhost/ASSETS/INDEX-DH7MBNZ2.JS", kPage, "text/html"},
      {"tavrel://localhost/../index.html", kPage, "text/html"},
      {"tavrel://localhost/assets/../tavrel/examples/sales.csv", kPage, "text/html"},
      {"tavrel://localhost/tavrel/broken.txt", kPage, "text/html"},
      {"tavrel://localhost/tavrel/icon.png", kPng, "image/png"},
  };
  for (const auto& c : cases) {
    auto response = serve_asset(store, policy, kAppOrigin, c.address);
    EXPECT_EQ(response.status, 200) << c.address;
    EXPECT_EQ(response.body, c.body) << c.address;
    EXPECT_EQ(response.content_type, c.type) << c.address;
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "tavrel://localhost") << c.address;
    // The rule follows the type of the answer, not the address asked for: broken.txt is answered
    // with the page and therefore carries the policy.
    EXPECT_EQ(header(response, "Content-Security-Policy").has_value(), c.type == "text/html")
        << "only HTML answers carry the policy: " << c.address;
  }
  // The size is that of the decompressed file: a 24-byte heading, two rows of 11 bytes and two of
  // 12 make 70.
  EXPECT_EQ(serve_asset(store, policy, kAppOrigin, "tavrel://localhost/tavrel/examples/sales.csv")
                .body.size(),
            70u);
}

TEST(AssetStore, HtmlPolicyHoldsTheScriptHashes) {
  auto fixture = make_fixture();
  auto store = fixture.store();
  auto response =
      serve_asset(store, make_content_security_policy(), kAppOrigin, "tavrel://localhost/");
  std::string csp = *header(response, "Content-Security-Policy");
  // The hashes of all script files come first, in key order, then the page's own inline hash. The
  // semicolons on both sides pin the whole directive, so an extra source would fail here.
  EXPECT_NE(csp.find("; script-src 'self' 'sha256-script-/assets/index-Dh7MbnZ2.js' "
                     "'sha256-script-/assets/pdf.worker.min-yatZIOMy.mjs' 'sha256-inline'; "),
            std::string::npos)
      << csp;
  EXPECT_NE(csp.find("; style-src 'self' 'unsafe-inline'; "), std::string::npos) << csp;
  EXPECT_EQ(csp.find("'nonce-"), std::string::npos);
  // Semicolons only separate directives, with none after the last, so ten of them mean eleven
  // directives.
  EXPECT_EQ(std::count(csp.begin(), csp.end(), ';'), 10) << "eleven directives";
}

TEST(AssetStore, CspHashesPutThePageLast) {
  auto fixture = make_fixture();
  auto store = fixture.store();
  auto page = store.csp_hashes("/index.html");
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page.back().source, "'sha256-inline'");
  // A key without a page entry gets just the two hashes shared by all keys, those of the .js and
  // .mjs files.
  EXPECT_EQ(store.csp_hashes("/assets/index-MZA0cYPJ.css").size(), 2u);
}

// Without /index.html there is nothing to fall back to, so the request ends in a 500. The message
// names the path without its outer slashes, and the origin header is still sent.
TEST(AssetStore, MissingPageIsAnError) {
  testing::AssetFixture fixture(std::map<std::string, std::string>{{"/assets/a.js", "a"}});
  auto response = serve_asset(fixture.store(), make_content_security_policy(), kAppOrigin,
                              "tavrel://localhost/settings/");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.content_type, "text/plain");
  EXPECT_EQ(response.body, "asset not found: settings");
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "tavrel://localhost");
}

TEST(AssetStore, GetAndIter) {
  auto fixture = make_fixture();
  auto store = fixture.store();
  EXPECT_EQ(store.get("/tavrel/examples/sales.csv"), kCsv);
  EXPECT_EQ(store.get("/tavrel/examples/Sales.csv"), std::nullopt);
  EXPECT_EQ(store.get("/tavrel/broken.txt"), std::nullopt);
  auto files = store.iter();
  // Listing does not depend on decompression: broken.txt is counted among the seven although get
  // returned nullopt for it.
  ASSERT_EQ(files.size(), 7u);
  EXPECT_TRUE(std::is_sorted(files.begin(), files.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
}

TEST(AssetStore, NoncePlaceholdersGetFreshNonces) {
  std::string page =
      std::string("<script nonce=\"") + std::string(kScriptNoncePlaceholder) + "\">x()</script>";
  testing::AssetFixture fixture(std::map<std::string, std::string>{{"/index.html", page}});
  auto store = fixture.store();
  auto response =
      serve_asset(store, make_content_security_policy(), kAppOrigin, "tavrel://localhost/");
  std::string csp = *header(response, "Content-Security-Policy");
  // This fixture has no script files and no page hashes, so the nonce directly follows 'self'.
  auto at = csp.find("script-src 'self' 'nonce-");
  ASSERT_NE(at, std::string::npos) << csp;
  // The searched prefix is 25 characters long, so at + 25 is the first character of the nonce,
  // which runs up to the next quote. The body must hold the same value, or the browser would
  // refuse the script.
  std::string nonce = csp.substr(at + 25, csp.find('\'', at + 25) - at - 25);
  EXPECT_EQ(response.body, "<script nonce=\"" + nonce + "\">x()</script>");
}

TEST(AssetStore, MediaTypes) {
  struct Case {
    std::string key;
    std::string bytes;
    std::string type;
  };
  // Content decides where the extension does not: named-wrong.bin is recognised as a PNG by its
  // signature, while unrecognised bytes end as application/octet-stream. The WebP and TTF samples
  // give their lengths because a plain C string would stop at the first zero byte.
  const Case cases[] = {
      {"/a.html", "<p>", "text/html"},
      {"/a.js", "x", "text/javascript"},
      {"/a.mjs", "x", "text/javascript"},
      {"/a.css", "x", "text/css"},
      {"/a.svg", "<svg/>", "image/svg+xml"},
      {"/a.svg", kPng, "image/svg+xml"},  // never judged by content
      {"/a.csv", "a,b", "text/csv"},
      {"/a.txt", "MIT", "text/plain"},
      {"/a.png", kPng, "image/png"},
      {"/named-wrong.bin", kPng, "image/png"},
      {"/a.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
      {"/a.pdf", "%PDF-1.7", "application/pdf"},
      {"/a.woff2", "wOF2....", "application/font-woff"},
      {"/a.ttf", std::string("\0\1\0\0\0\x10", 6), "application/font-sfnt"},
      {"/a.unknown", "??", "application/octet-stream"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(media_type_for(c.key, c.bytes), c.type) << c.key;
}

TEST(AssetStore, KeysFromCandidates) {
  struct Case {
    std::string path;
    std::string key;
  };
  // Backslashes become slashes, and empty and "." segments vanish, so a//./b gives /a/b. A ".."
  // segment is kept as text instead of climbing a level.
  const Case cases[] = {
      {"index.html", "/index.html"},
      {"assets/x.js", "/assets/x.js"},
      {"assets\\x.js", "/assets/x.js"},
      {"a//./b", "/a/b"},
      {"../x", "/../x"},
      {"a/../b", "/a/../b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(make_asset_key(c.path), c.key) << c.path;
}

}  // namespace tavrel::context
