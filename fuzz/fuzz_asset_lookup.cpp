// The embedded asset table's lookup: any path finds an entry of the table (the exact file, its
// .html or index.html form, or the app's index.html), never reads outside it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/assets.hpp"

namespace {

constexpr std::array<cvl::assets::Asset, 4> kTable{{
    {"/assets/app-1a2b.js", "", 0},
    {"/index.html", "", 0},
    {"/offline.html", "", 0},
    {"/reports/index.html", "", 0},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const cvl::assets::Asset* found = cvl::assets::lookup(kTable, path);
  if (found == nullptr || found < kTable.data() || found >= kTable.data() + kTable.size()) std::abort();
  (void)cvl::assets::mime_type_for(path);
  return 0;
}
