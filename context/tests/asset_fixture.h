#pragma once

// A small asset store built in memory, the way the build step builds the
// real one, for tests that must not depend on the current front-end.

#include <brotli/encode.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "context/asset_store.h"

namespace tavrel::context::testing {

class AssetFixture {
 public:
  // Files by key; `corrupt` keys get a stream that does not decompress.
  explicit AssetFixture(std::map<std::string, std::string> files,
                        std::vector<std::string> corrupt = {},
                        std::map<std::string, std::vector<std::string>> page_hashes = {}) {
    for (auto& [key, bytes] : files) {
      std::string stream;
      if (std::find(corrupt.begin(), corrupt.end(), key) != corrupt.end()) {
        stream = "\x1b\xff\xff\xff not brotli";
      } else {
        size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
        stream.resize(size);
        BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                              reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                              reinterpret_cast<uint8_t*>(stream.data()));
        stream.resize(size);
      }
      m_keys.push_back(key);
      m_entries.push_back(AssetEntry{m_keys.back(), m_blob.size(), stream.size(), bytes.size()});
      m_blob += stream;
      if (key.ends_with(".js") || key.ends_with(".mjs")) {
        m_sources.push_back("'sha256-script-" + key + "'");
        m_script_hashes.push_back({CspHash::Kind::Script, m_sources.back()});
      }
    }
    for (auto& [key, hashes] : page_hashes) {
      m_keys.push_back(key);
      auto& list = m_page_lists.emplace_back();
      for (auto& h : hashes) {
        m_sources.push_back(h);
        list.push_back({CspHash::Kind::Script, m_sources.back()});
      }
      m_pages.push_back({m_keys.back(), list});
    }
  }

  AssetStore store() const {
    return AssetStore(m_entries, reinterpret_cast<const uint8_t*>(m_blob.data()), m_script_hashes,
                      m_pages);
  }

 private:
  // Deques keep the views into them valid while they grow.
  std::deque<std::string> m_keys;
  std::deque<std::string> m_sources;
  std::deque<std::vector<CspHash>> m_page_lists;
  std::string m_blob;
  std::vector<AssetEntry> m_entries;
  std::vector<CspHash> m_script_hashes;
  std::vector<PageHashes> m_pages;
};

}  // namespace tavrel::context::testing
