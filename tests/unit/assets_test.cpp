/*
 * Checks path lookup, MIME types and Brotli decompression, first on small tables made in the tests
 * and then on the table built into the program. Fixture compresses the given bodies and sorts the
 * rows by path; its table then goes to lookup, through served, or to decompress. The last test
 * holds the built-in table to the same order and needs its entries to decompress.
 */
#include "lib/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

namespace cvl::assets {
namespace {

// A small table like the generated one: sorted paths, Brotli bytes.
class Fixture {
 public:
  explicit Fixture(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (const auto& [path, body] : files) {
      // The string starts at a worst-case size, because the encoder writes into memory it is
      // given. The variable size goes in as the room available and comes back as the bytes
      // written, which then trims the string.
      std::string out(BrotliEncoderMaxCompressedSize(body.size()) + 16, '\0');
      std::size_t size = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                            reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                            reinterpret_cast<std::uint8_t*>(out.data()));
      out.resize(size);
      // Path and compressed bytes go in as a pair, so the row is made from the last two strings.
      // The body's length before compression goes with them.
      storage_.push_back(path);
      storage_.push_back(out);
      table_.push_back({storage_[storage_.size() - 2], storage_.back(), body.size()});
    }
    std::sort(table_.begin(), table_.end(), [](auto& a, auto& b) { return a.path < b.path; });
  }
  std::span<const Asset> table() const { return table_; }

 private:
  // A deque leaves its elements in place on push_back, so rows can refer to these strings while
  // more files are added.
  std::deque<std::string> storage_;
  std::vector<Asset> table_;
};

// Turns the result into text, so a failed comparison prints a path and not a pointer.
std::string served(std::span<const Asset> table, std::string_view path) {
  const auto* asset = lookup(table, path);
  return asset == nullptr ? "(none)" : std::string(asset->path);
}

// Fallbacks shown here: /about finds /about.html, /reports with or without the last slash finds
// /reports/index.html, and what matches nothing, even a missing script or a path with "..", gets
// /index.html.
TEST(AssetLookup, FallsBackSoEveryClientRouteLoadsTheApp) {
  Fixture fixture{{"/index.html", "<html>"},
                  {"/assets/index-AbC1.js", "js"},
                  {"/about.html", "about"},
                  {"/reports/index.html", "reports"},
                  {"/favicon.svg", "<svg/>"}};
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/assets/index-AbC1.js", "/assets/index-AbC1.js"},
      {"/favicon.svg", "/favicon.svg"},
      {"/about", "/about.html"},
      {"/reports", "/reports/index.html"},
      {"/reports/", "/reports/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/sales/invoices", "/index.html"},
      {"/delivery/orders", "/index.html"},
      {"/assets/missing-1.js", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
  };
  for (const auto& [request, expected] : cases) EXPECT_EQ(served(fixture.table(), request), expected) << request;

  // Without /index.html there is no last resort, and the result is null.
  Fixture no_index{{"/a.js", "x"}};
  EXPECT_EQ(lookup(no_index.table(), "/route"), nullptr);
}

// The extension is looked for in the last path segment only: the dot in /folder.d/file belongs to
// a folder, so the general binary type is expected.
TEST(AssetLookup, MimeTypeFollowsTheExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-x.js", "text/javascript; charset=utf-8"},
      {"/assets/style-x.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/logo-light.png", "image/png"},
      {"/assets/inter-latin-wght-normal-x.woff2", "font/woff2"},
      {"/no-extension", "application/octet-stream"},
      {"/folder.d/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

TEST(AssetLookup, DecompressesAndDetectsDamage) {
  Fixture fixture{{"/index.html", std::string(5000, 'x') + "<html lang=\"en\">"}};
  const Asset& asset = fixture.table()[0];
  EXPECT_EQ(*decompress(asset), std::string(5000, 'x') + "<html lang=\"en\">");
  Asset damaged = asset;
  // Half of the compressed bytes must give an error, not a shortened text.
  damaged.brotli = asset.brotli.substr(0, asset.brotli.size() / 2);
  EXPECT_FALSE(decompress(damaged).ok());
}

TEST(EmbeddedAssets, TableIsSortedAndEveryEntryDecompresses) {
  const auto table = embedded();
  ASSERT_NE(lookup(table, "/index.html"), nullptr);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](auto& a, auto& b) { return a.path < b.path; }));
  for (const auto& asset : table) {
    EXPECT_TRUE(asset.path.starts_with("/")) << asset.path;
    EXPECT_TRUE(decompress(asset).ok()) << asset.path;
  }
  for (const auto hash : embedded_hashes().scripts) EXPECT_TRUE(hash.starts_with("'sha256-"));
  EXPECT_TRUE(window_icon_png().starts_with("\x89PNG\r\n\x1a\n"));
}

}  // namespace
}  // namespace cvl::assets
