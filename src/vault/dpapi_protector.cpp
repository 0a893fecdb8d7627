// Windows protector: the data-protection API for the signed-in user. The sealed form is DPAPI's
// blob as returned, and the entropy binds it to the entry name. No description, no prompt, and
// never a dialog.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <dpapi.h>

#include <limits>

#include "vault/protector.hpp"

namespace cvl::vault {
namespace {

// A blob over caller bytes. DPAPI never writes through the input blobs, but its prototypes
// are not const; an empty input still gets a valid pointer.
DATA_BLOB blob_of(std::string_view bytes) {
  static char empty = '\0';
  auto* data = bytes.empty() ? &empty : const_cast<char*>(bytes.data());
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(data)};
}

// The output blob is the system's allocation, released with LocalFree.
std::string take(DATA_BLOB& out) {
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  if (out.pbData != nullptr) {
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
  }
  return bytes;
}

Error last_error() {
  DWORD code = ::GetLastError();
  // A failure with no code would read "success"; it means the blob could not be used.
  if (code == ERROR_SUCCESS) code = ERROR_INVALID_DATA;
  return Error{platform::os_error_text(static_cast<int>(code))};
}

bool fits_in_a_blob(std::string_view bytes) {
  return bytes.size() <= std::numeric_limits<DWORD>::max();
}

class DpapiProtector final : public Protector {
 public:
  Result<std::string> protect(std::string_view plain, std::string_view entropy) override {
    if (!fits_in_a_blob(plain) || !fits_in_a_blob(entropy)) {
      return Error{platform::os_error_text(ERROR_INVALID_PARAMETER)};
    }
    DATA_BLOB in = blob_of(plain);
    DATA_BLOB salt = blob_of(entropy);
    DATA_BLOB out{};
    if (!::CryptProtectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
      return last_error();
    }
    return take(out);
  }

  Result<std::string> unprotect(std::string_view sealed, std::string_view entropy) override {
    if (!fits_in_a_blob(sealed) || !fits_in_a_blob(entropy)) {
      return Error{platform::os_error_text(ERROR_INVALID_DATA)};
    }
    DATA_BLOB in = blob_of(sealed);
    DATA_BLOB salt = blob_of(entropy);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                              &out)) {
      return last_error();
    }
    return take(out);
  }
};

}  // namespace

// DPAPI keeps its keys in the user's profile; the data folder is not needed here.
std::unique_ptr<Protector> make_user_protector(const platform::Path& /*data_folder*/) {
  return std::make_unique<DpapiProtector>();
}

}  // namespace cvl::vault
