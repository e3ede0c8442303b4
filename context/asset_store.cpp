/*
 * Looks up Brotli-compressed files in a table inside the program and turns page addresses into
 * HTTP responses. serve_asset drives the work: it reduces the address to a path, tries several
 * keys through AssetStore::get, and picks a media type for the file it finds. An HTML page also
 * passes through build_html_csp, which writes fresh nonces into the text and returns the matching
 * policy header, so the two have to be sent together. The store's methods change nothing in it;
 * per-response changes go to copies of the page and the policy.
 */
#include "context/asset_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "context/app_config.h"
#include "platform/os.h"
#include "platform/text.h"
#include "platform/web_url.h"

namespace tavrel::context {

AssetStore::AssetStore(std::span<const AssetEntry> entries, const uint8_t* blob,
                       std::span<const CspHash> script_hashes,
                       std::span<const PageHashes> page_hashes)
    : m_entries(entries),
      m_blob(blob),
      m_script_hashes(script_hashes),
      m_page_hashes(page_hashes) {}

const AssetEntry* AssetStore::find(std::string_view key) const {
  // The binary search relies on the entries being sorted by key in byte order; an entry out of
  // order could be missed.
  auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == m_entries.end() || it->key != key)
    return nullptr;
  return &*it;
}

std::optional<std::string> AssetStore::get(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry)
    return std::nullopt;
  struct DecoderCloser {
    void operator()(BrotliDecoderState* decoder) const { BrotliDecoderDestroyInstance(decoder); }
  };
  const std::unique_ptr<BrotliDecoderState, DecoderCloser> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder)
    return std::nullopt;
  std::string out;
  out.reserve(entry->compressed_size);
  const uint8_t* next_in = m_blob + entry->offset;
  size_t available_in = entry->compressed_size;
  std::array<uint8_t, size_t{64} * 1024> chunk;
  BrotliDecoderResult result;
  // The whole input is handed over at once, so the loop goes on just while the 64 KiB chunk is too
  // small for the remaining output; a file of 150,000 bytes needs at least three rounds. A request
  // for more input ends the loop too, and means that the stream was cut short.
  do {
    uint8_t* next_out = chunk.data();
    size_t available_out = chunk.size();
    result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    // The decoder lowers available_out by what it wrote, so the difference is the filled part of
    // the chunk.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  // A stream that is cut short or corrupt counts as an absent file.
  if (result != BROTLI_DECODER_RESULT_SUCCESS)
    return std::nullopt;
  return out;
}

std::vector<AssetStore::StoredFile> AssetStore::iter() const {
  std::vector<StoredFile> files;
  files.reserve(m_entries.size());
  for (const auto& entry : m_entries)
    files.push_back({entry.key, {m_blob + entry.offset, entry.compressed_size}});
  return files;
}

std::vector<CspHash> AssetStore::csp_hashes(std::string_view html_key) const {
  // The store-wide script hashes go to every page, and the hashes listed under this page's key
  // follow. A key without an entry gets the shared ones alone.
  std::vector<CspHash> out(m_script_hashes.begin(), m_script_hashes.end());
  for (const auto& page : m_page_hashes) {
    if (page.key == html_key)
      out.insert(out.end(), page.hashes.begin(), page.hashes.end());
  }
  return out;
}

size_t AssetStore::total_original_bytes() const {
  size_t total = 0;
  for (const auto& e : m_entries)
    total += e.original_size;
  return total;
}

size_t AssetStore::total_compressed_bytes() const {
  size_t total = 0;
  for (const auto& e : m_entries)
    total += e.compressed_size;
  return total;
}

namespace {

// The path part of an address of the page's origin, cut at "?" or "#".
std::string_view request_path(std::string_view address) {
  if (auto scheme = address.find("://"); scheme != std::string_view::npos) {
    address = address.substr(scheme + 3);
    auto slash = address.find('/');
    address = slash == std::string_view::npos ? std::string_view() : address.substr(slash);
  }
  auto cut = address.find_first_of("?#");
  return address.substr(0, cut);
}

std::string random_nonce() {
  uint64_t value = 0;
  auto bytes = std::span(reinterpret_cast<uint8_t*>(&value), sizeof value);
  // A nonce that anyone can guess (zero, after a failed read) would let any
  // injected script run: without the random source the context is not built.
  if (auto status = os::fill_random_bytes(bytes); status.is_error())
    throw std::runtime_error("the system's random source failed: " + status.error());
  return std::to_string(value);
}

// Replaces every placeholder by its own fresh nonce, collecting the sources.
std::vector<std::string> replace_nonces(std::string& html, std::string_view placeholder) {
  std::vector<std::string> sources;
  for (size_t at = html.find(placeholder); at != std::string::npos;
       at = html.find(placeholder, at)) {
    std::string nonce = random_nonce();
    html.replace(at, placeholder.size(), nonce);
    // Stepping past the inserted nonce resumes the search in text not yet examined.
    at += nonce.size();
    sources.push_back("'nonce-" + nonce + "'");
  }
  return sources;
}

void add_sources(ContentSecurityPolicy& policy, std::string_view directive,
                 const std::vector<std::string>& nonces, const std::vector<std::string>& hashes) {
  // Returning early leaves the directive as configured. This matters for style-src: once a nonce
  // or hash is listed, browsers ignore 'unsafe-inline' there.
  if (nonces.empty() && hashes.empty())
    return;
  std::string* sources = policy.find(directive);
  if (!sources) {
    policy.insert(std::string(directive), "");
    // The pointer is fetched again after the insert, which may have moved the stored strings.
    sources = policy.find(directive);
  }
  auto append = [&](const std::string& source) {
    if (!sources->empty())
      *sources += " ";
    *sources += source;
  };
  bool has_self = false;
  // Compares whole space-separated sources. In "'self' 'unsafe-inline'" the first runs from 0 to 6
  // and the next starts at 7.
  for (size_t at = 0; at < sources->size();) {
    size_t end = sources->find(' ', at);
    if (end == std::string::npos)
      end = sources->size();
    if (std::string_view(*sources).substr(at, end - at) == "'self'")
      has_self = true;
    at = end + 1;
  }
  // A directive created here no longer falls back to default-src, so without 'self' the app's own
  // files would be refused.
  if (!has_self)
    append("'self'");
  for (const auto& n : nonces)
    append(n);
  for (const auto& h : hashes)
    append(h);
}

}  // namespace

std::string media_type_for(std::string_view key, std::string_view bytes) {
  // Content is judged before the name, except for .svg keys, which go straight to the table of
  // endings.
  if (!key.ends_with(".svg")) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
      return "image/png";
    // The size test comes first because substr throws when its start lies beyond the end.
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
      return "image/webp";
    if (bytes.starts_with("%PDF-"))
      return "application/pdf";
    if (bytes.starts_with("wOF2"))
      return "application/font-woff";
    // The explicit length is needed because the literal starts with a zero byte: read as a C
    // string it would be empty, and every file would match.
    if (bytes.starts_with(std::string_view("\x00\x01\x00\x00\x00", 5)) || bytes.starts_with("true"))
      return "application/font-sfnt";
  }
  struct Ending {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr Ending kEndings[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".csv", "text/csv"},
      {".txt", "text/plain"},
      {".png", "image/png"},
      {".webp", "image/webp"},
      {".pdf", "application/pdf"},
      {".woff2", "application/font-woff"},
      {".ttf", "application/font-sfnt"},
      {".json", "application/json"},
      {".wasm", "application/wasm"},
      {".ico", "image/x-icon"},
  };
  for (const auto& ending : kEndings) {
    if (key.ends_with(ending.suffix))
      return std::string(ending.type);
  }
  return "application/octet-stream";
}

std::string make_asset_key(std::string_view path) {
  std::string key;
  size_t at = 0;
  // Empty and "." parts are dropped and both kinds of slash separate, so "a//b/./c\d" becomes
  // "/a/b/c/d". A ".." stays as an ordinary name, since keys are compared and not walked like
  // folders.
  while (at <= path.size()) {
    size_t end = path.find_first_of("/\\", at);
    if (end == std::string_view::npos)
      end = path.size();
    std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") {
      key += "/";
      key += part;
    }
    at = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::string build_html_csp(const ContentSecurityPolicy& policy, const AssetStore& store,
                           std::string_view key, std::string& html) {
  // Working on a copy keeps one response's nonces out of the shared policy and so out of later
  // responses.
  ContentSecurityPolicy copy = policy;
  auto script_nonces = replace_nonces(html, kScriptNoncePlaceholder);
  auto style_nonces = replace_nonces(html, kStyleNoncePlaceholder);
  std::vector<std::string> script_hashes, style_hashes;
  for (const auto& hash : store.csp_hashes(key)) {
    (hash.kind == CspHash::Kind::Script ? script_hashes : style_hashes).emplace_back(hash.source);
  }
  add_sources(copy, "script-src", script_nonces, script_hashes);
  add_sources(copy, "style-src", style_nonces, style_hashes);
  return copy.to_header_value();
}

desktop::HttpResponse serve_asset(const AssetStore& store, const ContentSecurityPolicy& policy,
                                  std::string_view origin, std::string_view address) {
  std::string_view raw = request_path(address);
  if (!raw.empty() && raw.back() == '/')
    raw.remove_suffix(1);
  // Decoding follows the cut at "?" and "#", so an encoded "%3F" remains part of the file name.
  std::string path = text::to_utf8_lossy(web::percent_decode(raw));
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  // "/docs/" tries "docs", "docs.html", "docs/index.html" and then "index.html". The last makes an
  // unknown path answer with the start page and status 200; the 500 below is reached when
  // index.html cannot be read either. A file that fails to decode also moves on to the next
  // candidate.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  std::optional<std::string> bytes;
  std::string found_key;
  for (const auto& candidate : candidates) {
    std::string key = make_asset_key(candidate);
    bytes = store.get(key);
    if (bytes) {
      found_key = std::move(key);
      break;
    }
  }

  desktop::HttpResponse response;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  if (!bytes) {
    response.status = 500;
    response.content_type = "text/plain";
    response.body = "asset not found: " + path;
    return response;
  }
  response.status = 200;
  // The type comes from the key that matched, not from the requested path, since "docs" may have
  // been found as "/docs.html".
  response.content_type = media_type_for(found_key, *bytes);
  if (found_key.ends_with(".html")) {
    std::string html = text::to_utf8_lossy(*bytes);
    response.headers.emplace_back("Content-Security-Policy",
                                  build_html_csp(policy, store, found_key, html));
    // The body is moved out after build_html_csp has replaced the placeholders in html; taken
    // earlier, it would lack the nonces that the header names.
    response.body = std::move(html);
  } else {
    response.body = std::move(*bytes);
  }
  return response;
}

}  // namespace tavrel::context
