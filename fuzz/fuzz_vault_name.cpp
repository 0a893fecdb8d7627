// The vault's entry-name rule: an accepted name is a plain file name in the data folder, never a
// path that leaves it, a hidden file, or a name with bytes a file system could read otherwise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "vault/entry_name.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (!cvl::vault::is_valid_entry_name(name)) return 0;
  if (name.size() > cvl::vault::kMaxEntryNameBytes || name.front() == '.') std::abort();
  if (name.find_first_of("/\\:\0", 0, 4) != std::string_view::npos) std::abort();
  const std::filesystem::path folder("/data");
  const std::filesystem::path file = (folder / name).lexically_normal();
  if (file.parent_path() != folder) std::abort();
  return 0;
}
