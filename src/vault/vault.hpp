// The offline vault: named text values, each sealed for the current user in its own file.
// No state in memory: every call works on the folder's files alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cvl/result.hpp"
#include "platform/file_system.hpp"
#include "vault/protector.hpp"

namespace cvl::vault {

class Vault {
 public:
  Vault(platform::FileSystem& files, Protector& protector, platform::Path folder)
      : files_(files), protector_(protector), folder_(std::move(folder)) {}

  Result<std::optional<std::string>> read(std::string_view name);
  Status write(std::string_view name, std::string_view value);
  Status remove(std::string_view name);
  Result<std::string> set_aside(std::string_view name, std::string_view suffix);
  Result<std::vector<std::string>> list();

 private:
  platform::Path entry_file(std::string_view name, std::string_view extension) const;

  platform::FileSystem& files_;
  Protector& protector_;
  platform::Path folder_;
};

// Entropy for an entry: the fixed label followed by the name.
std::string entropy_for(std::string_view name);

bool is_valid_utf8(std::string_view bytes);

}  // namespace cvl::vault
