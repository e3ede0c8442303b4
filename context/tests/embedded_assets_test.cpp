// Checks the store compiled into the program against the front-end build it
// was made from.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "context/asset_store.h"
#include "context/build_settings.h"
#include "platform/digest.h"
#include "platform/tests/test_support.h"

namespace tavrel::context {

namespace {

namespace fs = std::filesystem;

using tavrel::testing::read_file;

// Turns each group of three bytes into four characters of six bits, padding a short last group
// with '='. "M" is 0x4D, so the group is 0x4D0000, the indices are 19 and 16, and the result is
// "TQ==". The casts to uint8_t matter: a negative char would be sign-extended and overwrite the
// bits of earlier bytes.
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[at]) << 16;
    if (at + 1 < bytes.size())
      group |= static_cast<uint8_t>(bytes[at + 1]) << 8;
    if (at + 2 < bytes.size())
      group |= static_cast<uint8_t>(bytes[at + 2]);
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(at + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back(at + 2 < bytes.size() ? kAlphabet[group & 63] : '=');
  }
  return out;
}

// Builds the quoted form a policy lists. The build tool encodes its digests with EVP_EncodeBlock,
// so a match also checks one Base64 encoder against the other.
std::string csp_source(std::string_view bytes) {
  crypto::Sha256 digest;
  digest.update(bytes);
  return "'sha256-" + base64(digest.finish().value()) + "'";
}

// The inline scripts of the page, found the plain way: every <script ...>
// tag without a src attribute, up to its closing tag.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  for (size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at)) {
    size_t tag_end = html.find('>', at);
    size_t close = html.find("</script>", tag_end);
    if (tag_end == std::string::npos || close == std::string::npos)
      break;
    // The body runs from just after '>' to the closing tag, whitespace included, because the
    // browser hashes exactly that text. In <script>a()</script> tag_end is 7 and close is 11,
    // which leaves three characters from position 8.
    if (html.substr(at, tag_end - at).find(" src=") == std::string::npos)
      out.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    // The search for "<script" cannot match here again, since a slash follows the '<' of a closing
    // tag.
    at = close;
  }
  return out;
}

}  // namespace

TEST(EmbeddedAssets, MatchTheFrontEndAsBuilt) {
  const fs::path dist(build::kFrontendDist);
  auto store = embedded_asset_store();
  size_t files = 0;
  std::vector<std::string> script_sources;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file())
      continue;
    ++files;
    std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    auto bytes = store.get(key);
    // Stops the test before the empty optional would be dereferenced below.
    ASSERT_TRUE(bytes) << key << " is not embedded; rebuild the host after the front-end";
    EXPECT_EQ(*bytes, read_file(entry.path())) << key;
    if (key.ends_with(".js") || key.ends_with(".mjs"))
      script_sources.push_back(csp_source(*bytes));
  }
  // The loop proves that every built file is embedded; equal counts prove the reverse, that no
  // file deleted from the build is still in the store.
  EXPECT_EQ(store.file_count(), files);
  std::sort(script_sources.begin(), script_sources.end());
  // This key has no page entry, so only the hashes of the script files come back, without any
  // inline ones. Both lists are sorted before comparing because directory iteration has no fixed
  // order.
  auto others = store.csp_hashes("/assets/none.css");
  std::vector<std::string> embedded;
  for (const auto& h : others)
    embedded.emplace_back(h.source);
  std::sort(embedded.begin(), embedded.end());
  EXPECT_EQ(embedded, script_sources);
}

TEST(EmbeddedAssets, InlineScriptHashMatchesThePage) {
  std::string html = read_file(fs::path(build::kFrontendDist) / "index.html");
  auto scripts = inline_scripts(html);
  ASSERT_FALSE(scripts.empty()) << "the built page has no inline script";
  auto hashes = embedded_asset_store().csp_hashes("/index.html");
  std::vector<std::string> sources;
  for (const auto& h : hashes)
    sources.emplace_back(h.source);
  for (const auto& script : scripts) {
    EXPECT_NE(std::find(sources.begin(), sources.end(), csp_source(script)), sources.end())
        << "the policy would block this inline script of the page:\n"
        << script;
  }
  // Finding each script is not enough, as a leftover hash would go unnoticed. The page must have
  // exactly the shared hashes plus one for each inline script.
  EXPECT_EQ(hashes.size(), embedded_asset_store().csp_hashes("/x.css").size() + scripts.size());
}

}  // namespace tavrel::context
