// The embedded web client: a sorted table of absolute path -> Brotli bytes, made at build time.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cvl/result.hpp"

namespace cvl::assets {

struct Asset {
  std::string_view path;    // absolute, e.g. "/assets/index-3fa1.js"
  std::string_view brotli;  // compressed bytes
  std::size_t size;         // decompressed size
};

// Source hashes ("'sha256-…'") of the inline scripts and styles of the HTML, made at build time.
struct SourceHashes {
  std::span<const std::string_view> scripts;
  std::span<const std::string_view> styles;
};

std::span<const Asset> embedded();
SourceHashes embedded_hashes();

// The window icon as PNG bytes (a pre-rendered PNG: loading the SVG mark would pull an SVG
// renderer into the host process).
std::string_view window_icon_png();

// Exact path, then path + ".html", then path + "/index.html", then "/index.html", so every
// client-side route loads the web client. Null only when the table has no index.html.
const Asset* lookup(std::span<const Asset> table, std::string_view path);

std::string_view mime_type_for(std::string_view path);

bool is_html(std::string_view path);

Result<std::string> decompress(const Asset& asset);

}  // namespace cvl::assets
