/*
 * Finds the asset for a request path by binary search in a table sorted by path, and unpacks its
 * Brotli bytes in one call. A lookup returns a pointer into the table's storage, so it is valid
 * only as long as that storage. Content type and the HTML test go by extension alone, so they need
 * the path of the asset found: a route such as "/login" has none.
 */
#include "lib/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace cvl::assets {
namespace {

const Asset* find_exact(std::span<const Asset> table, std::string_view path) {
  const auto found = std::lower_bound(table.begin(), table.end(), path,
                                      [](const Asset& a, std::string_view p) { return a.path < p; });
  // The search stops at the first path not less than the wanted one, which may be a different
  // asset.
  if (found == table.end() || found->path != path) return nullptr;
  return &*found;
}

std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // In "/v1.2/app" the last dot (index 3) precedes the last slash (index 5), so it belongs to a
  // folder name.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

const Asset* lookup(std::span<const Asset> table, std::string_view path) {
  const std::string exact = path.empty() ? std::string("/") : std::string(path);
  if (const auto* asset = find_exact(table, exact)) return asset;
  if (const auto* asset = find_exact(table, exact + ".html")) return asset;
  // "/docs/" is cut to "/docs" and tried as "/docs/index.html"; "/" is cut to nothing and gives
  // "/index.html".
  std::string folder = exact;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (const auto* asset = find_exact(table, folder + "/index.html")) return asset;
  return find_exact(table, "/index.html");
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".json", "application/json"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
  };
  const auto extension = extension_of(path);
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

bool is_html(std::string_view path) { return extension_of(path) == ".html"; }

Result<std::string> decompress(const Asset& asset) {
  std::string bytes(asset.size, '\0');
  std::size_t decoded_size = bytes.size();
  const auto outcome = BrotliDecoderDecompress(
      asset.brotli.size(), reinterpret_cast<const std::uint8_t*>(asset.brotli.data()),
      &decoded_size, reinterpret_cast<std::uint8_t*>(bytes.data()));
  // Output longer than asset.size fails for want of room; shorter output decodes successfully, so
  // the size is compared too.
  if (outcome != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) {
    return Error{"embedded asset " + std::string(asset.path) + " is damaged"};
  }
  return bytes;
}

}  // namespace cvl::assets
