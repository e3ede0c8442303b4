// Build step: compresses every file of the front-end build with Brotli and
// writes the asset table of the program, with the content-security-policy
// hash sources of the page's scripts.
//
//   embed_assets <dist folder> <out.cpp> <out.bin> <cache folder>
//
// out.bin holds the streams one after the other; out.cpp holds the table of
// keys and offsets, pulls out.bin into the program's read-only data, and
// lists the hashes. Compressed streams are cached by the SHA-256 of their
// input, so a rebuild only compresses files that changed. Outputs are only
// rewritten when their content changes, which spares the compiler.

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/digest.h"
#include "platform/result.h"

namespace fs = std::filesystem;

namespace {

struct File {
  std::string key;
  fs::path path;
  std::string bytes;
  std::string sha256;  // raw digest
  std::string compressed;
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code error;
  if (fs::exists(path, error) && read_all(path) == content)
    return true;
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
      return false;
  }
  fs::rename(temporary, path, error);
  return !error;
}

// The raw digest, through the host's own SHA-256; the tool stops should the
// system's cryptography fail, as no build may go on with a wrong policy.
std::string sha256(std::string_view bytes) {
  tavrel::crypto::Sha256 digest;
  digest.update(bytes);
  tavrel::Result<std::string> raw = digest.finish();
  if (raw.is_error()) {
    std::cerr << "embed_assets: SHA-256 failed: " << raw.error() << "\n";
    std::exit(1);
  }
  return std::move(raw).value();
}

std::string to_base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string csp_source(std::string_view bytes) {
  return "'sha256-" + to_base64(sha256(bytes)) + "'";
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The texts of the inline scripts of an HTML page: what stands between the
// end of each opening <script ...> tag without a src attribute and the start
// of its closing tag, exactly as in the file.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  const std::string folded = lower(html);
  size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    size_t name_end = at + 7;
    if (name_end < folded.size() && !std::isspace(static_cast<unsigned char>(folded[name_end])) &&
        folded[name_end] != '>' && folded[name_end] != '/') {
      at = name_end;
      continue;
    }
    // Walk the attributes, honouring quotes, to the end of the tag.
    size_t i = name_end;
    bool has_src = false;
    char quote = 0;
    std::string attribute;
    for (; i < folded.size(); ++i) {
      char c = folded[i];
      if (quote) {
        if (c == quote)
          quote = 0;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      } else if (std::isspace(static_cast<unsigned char>(c)) || c == '=' || c == '/') {
        if (attribute == "src")
          has_src = true;
        attribute.clear();
      } else {
        attribute.push_back(c);
      }
    }
    if (attribute == "src")
      has_src = true;
    if (i >= folded.size())
      break;
    size_t body_start = i + 1;
    size_t body_end = folded.find("</script", body_start);
    if (body_end == std::string::npos)
      break;
    if (!has_src)
      out.push_back(html.substr(body_start, body_end - body_start));
    at = body_end + 8;
  }
  return out;
}

bool compress(File& file, const fs::path& cache) {
  fs::path cached = cache / (tavrel::crypto::to_lower_hex(file.sha256) + ".br");
  std::error_code error;
  if (fs::exists(cached, error)) {
    file.compressed = read_all(cached);
    if (!file.compressed.empty() || file.bytes.empty())
      return true;
  }
  size_t size = BrotliEncoderMaxCompressedSize(file.bytes.size());
  if (size == 0)
    size = file.bytes.size() + 1024;
  file.compressed.resize(size);
  bool text = file.key.ends_with(".js") || file.key.ends_with(".mjs") ||
              file.key.ends_with(".css") || file.key.ends_with(".html") ||
              file.key.ends_with(".svg") || file.key.ends_with(".txt") ||
              file.key.ends_with(".csv") || file.key.ends_with(".json");
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW,
                             text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, file.bytes.size(),
                             reinterpret_cast<const uint8_t*>(file.bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(file.compressed.data())))
    return false;
  file.compressed.resize(size);
  return write_if_changed(cached, file.compressed);
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: embed_assets <dist folder> <out.cpp> <out.bin> <cache folder>\n";
    return 2;
  }
  const fs::path dist = argv[1], out_cpp = argv[2], out_bin = argv[3], cache = argv[4];
  std::error_code error;
  if (!fs::is_regular_file(dist / "index.html", error)) {
    std::cerr << "embed_assets: " << (dist / "index.html").string()
              << " is missing; build the front-end first (npm run build in frontend/)\n";
    return 1;
  }
  fs::create_directories(cache, error);

  std::vector<File> files;
  for (auto it = fs::recursive_directory_iterator(dist); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_regular_file())
      continue;
    std::string relative = fs::relative(it->path(), dist).generic_string();
    files.push_back(File{"/" + relative, it->path(), {}, {}, {}});
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  for (auto& f : files) {
    f.bytes = read_all(f.path);
    f.sha256 = sha256(f.bytes);
  }

  // Quality 11 is slow on the large bundles, so the files are spread over
  // the machine's cores.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  unsigned count = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 16));
  for (unsigned w = 0; w < count; ++w) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < files.size();) {
        if (!compress(files[i], cache))
          failed = true;
      }
    });
  }
  for (auto& t : workers)
    t.join();
  if (failed) {
    std::cerr << "embed_assets: Brotli compression failed\n";
    return 1;
  }

  std::string blob;
  std::ostringstream table, script_hashes, pages;
  size_t script_count = 0;
  for (const auto& f : files) {
    table << "    {" << cpp_string(f.key) << ", " << blob.size() << "u, " << f.compressed.size()
          << "u, " << f.bytes.size() << "u},\n";
    blob += f.compressed;
    if (f.key.ends_with(".js") || f.key.ends_with(".mjs")) {
      script_hashes << "    {CspHash::Kind::Script, " << cpp_string(csp_source(f.bytes)) << "},\n";
      ++script_count;
    }
  }
  std::ostringstream page_arrays;
  size_t page_count = 0;
  for (const auto& f : files) {
    if (!f.key.ends_with(".html"))
      continue;
    auto scripts = inline_scripts(f.bytes);
    if (scripts.empty())
      continue;
    page_arrays << "constexpr CspHash kPage" << page_count << "[] = {\n";
    for (const auto& s : scripts)
      page_arrays << "    {CspHash::Kind::Script, " << cpp_string(csp_source(s)) << "},\n";
    page_arrays << "};\n";
    pages << "    {" << cpp_string(f.key) << ", kPage" << page_count << "},\n";
    ++page_count;
  }

  std::string bin_path = fs::absolute(out_bin).generic_string();
  if (bin_path.find_first_of("\"\\\n") != std::string::npos) {
    std::cerr << "embed_assets: the output path may not hold quotes or backslashes\n";
    return 1;
  }
  std::ostringstream cpp;
  cpp << "// Generated by context/tools/embed_assets.cpp from " << dist.generic_string()
      << ". Do not edit.\n"
      << "#include <cstdint>\n\n#include \"context/asset_store.h\"\n\n"
      << "// The compressed streams, pulled into read-only data as they are (a PE\n"
      << "// section on Windows, an ELF one elsewhere).\n"
      << "#if defined(_WIN32)\n"
      << "__asm__(\".section .rdata$tavrel_assets,\\\"dr\\\"\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".global tavrel_embedded_asset_blob\\n\"\n"
      << "        \"tavrel_embedded_asset_blob:\\n\"\n"
      << "        \".incbin \\\"" << bin_path << "\\\"\\n\"\n"
      << "        \".byte 0\\n\"\n"
      << "        \".text\\n\");\n"
      << "#else\n"
      << "__asm__(\".section .rodata.tavrel_assets,\\\"a\\\"\\n\"\n"
      << "        \".balign 16\\n\"\n"
      << "        \".global tavrel_embedded_asset_blob\\n\"\n"
      << "        \".hidden tavrel_embedded_asset_blob\\n\"\n"
      << "        \"tavrel_embedded_asset_blob:\\n\"\n"
      << "        \".incbin \\\"" << bin_path << "\\\"\\n\"\n"
      << "        \".byte 0\\n\"\n"
      << "        \".previous\\n\");\n"
      << "#endif\n"
      << "extern \"C\" const uint8_t tavrel_embedded_asset_blob[];\n\n"
      << "namespace tavrel::context {\n\nnamespace {\n\n"
      << "// Content hash of the blob, so that this file changes whenever it does: "
      << tavrel::crypto::to_lower_hex(sha256(blob)) << "\n"
      << "constexpr AssetEntry kEntries[] = {\n"
      << table.str() << "};\n\n";
  if (script_count)
    cpp << "constexpr CspHash kScriptHashes[] = {\n" << script_hashes.str() << "};\n";
  cpp << page_arrays.str();
  if (page_count)
    cpp << "constexpr PageHashes kPages[] = {\n" << pages.str() << "};\n";
  cpp << "\n}  // namespace\n\n"
      << "AssetStore embedded_asset_store() {\n"
      << "  return AssetStore(kEntries, tavrel_embedded_asset_blob, "
      << (script_count ? "kScriptHashes" : "std::span<const CspHash>()") << ", "
      << (page_count ? "kPages" : "std::span<const PageHashes>()") << ");\n"
      << "}\n\n}  // namespace tavrel::context\n";

  if (!write_if_changed(out_bin, blob) || !write_if_changed(out_cpp, cpp.str())) {
    std::cerr << "embed_assets: could not write the outputs\n";
    return 1;
  }
  std::cout << "embed_assets: " << files.size() << " files, " << blob.size()
            << " bytes compressed\n";
  return 0;
}
