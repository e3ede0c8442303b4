#pragma once

// The embedded front-end: every file of the front-end build, compressed with
// Brotli one by one, with the content-security-policy hash sources of the
// page's scripts. The build makes the table (tools/embed_assets.cpp); the
// store looks keys up and decompresses on each request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop.h"

namespace tavrel::context {

class ContentSecurityPolicy;

// One file: its key ("/assets/index-Dh7MbnZ2.js") and where its Brotli
// stream lies in the blob.
struct AssetEntry {
  std::string_view key;
  size_t offset = 0;
  size_t compressed_size = 0;
  size_t original_size = 0;
};

struct CspHash {
  enum class Kind { Script, Style };
  Kind kind = Kind::Script;
  std::string_view source;  // "'sha256-" + Base64 of the digest + "'"
};

struct PageHashes {
  std::string_view key;
  std::span<const CspHash> hashes;
};

class AssetStore {
 public:
  // `entries` must be sorted by key (bytewise); the blob holds their streams.
  AssetStore(std::span<const AssetEntry> entries, const uint8_t* blob,
             std::span<const CspHash> script_hashes, std::span<const PageHashes> page_hashes);

  // The asset provider's operations, in the order the framework knows them.
  void setup() const {}
  // The file's bytes, or nothing when the key is absent or its stream does
  // not decompress.
  std::optional<std::string> get(std::string_view key) const;
  // Every entry in table order, with its still compressed bytes.
  struct StoredFile {
    std::string_view key;
    std::span<const uint8_t> compressed;
  };
  std::vector<StoredFile> iter() const;
  // The script-file hashes, then the page's own when it has an entry.
  std::vector<CspHash> csp_hashes(std::string_view html_key) const;

  size_t file_count() const { return m_entries.size(); }
  size_t total_original_bytes() const;
  size_t total_compressed_bytes() const;

 private:
  const AssetEntry* find(std::string_view key) const;

  std::span<const AssetEntry> m_entries;
  const uint8_t* m_blob;
  std::span<const CspHash> m_script_hashes;
  std::span<const PageHashes> m_page_hashes;
};

// The store compiled into this program (generated at build time).
AssetStore embedded_asset_store();

// The media type of a file: by its content's signature when it has a known
// one (never for ".svg"), otherwise by the ending of its name.
std::string media_type_for(std::string_view key, std::string_view bytes);

// The key a candidate path stands for: parts split at "/" or "\", empty and
// "." parts dropped, ".." kept, joined with "/" behind a leading "/".
std::string make_asset_key(std::string_view path);

// The header value for an HTML answer: the policy, with the page's hashes
// (and nonces for any nonce placeholder, which are replaced in `html`).
std::string build_html_csp(const ContentSecurityPolicy& policy, const AssetStore& store,
                           std::string_view key, std::string& html);

// The framework's nonce placeholders. The pages of this store hold none.
inline constexpr std::string_view kScriptNoncePlaceholder = "__TAVREL_CSP_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__TAVREL_CSP_STYLE_NONCE__";

// Answers one request of the page's origin (`origin`, for
// Access-Control-Allow-Origin) from the store.
desktop::HttpResponse serve_asset(const AssetStore& store, const ContentSecurityPolicy& policy,
                                  std::string_view origin, std::string_view address);

}  // namespace tavrel::context
