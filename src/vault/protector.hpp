// Seals and opens vault values for the current user. The entropy (label + entry name) binds a
// sealed value to its name, so a file copied or renamed under another name does not open.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cvl/result.hpp"
#include "platform/file_system.hpp"

namespace cvl::vault {

// Fixed 27-byte label that starts every entropy. Changing it makes every stored entry unreadable.
inline constexpr std::string_view kEntropyLabel = "Corvandel offline vault v1/";
static_assert(kEntropyLabel.size() == 27);

class Protector {
 public:
  virtual ~Protector() = default;
  // Error texts are the bare cause; the vault adds its own prefix.
  virtual Result<std::string> protect(std::string_view plain, std::string_view entropy) = 0;
  virtual Result<std::string> unprotect(std::string_view sealed, std::string_view entropy) = 0;
  // Whether the key that opens entries can be had now. Listing asks before it names entries, so
  // that a key that is out of reach for a while is not taken for entries that cannot be opened.
  virtual Status check_key() { return ok_status(); }
};

// The platform's protector for the current user. On Linux it needs the data folder, which
// records where the key lives.
std::unique_ptr<Protector> make_user_protector(const platform::Path& data_folder);

}  // namespace cvl::vault
