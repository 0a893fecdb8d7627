// The updater's minisign parsers: any signature file or public-key text is parsed or refused
// without a crash, and a parsed signature never verifies a file under a key that did not sign it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)cvl::updater::parse_public_key(text);
  const auto signature = cvl::updater::parse_signature(text);
  if (!signature) return 0;
  // A key of zeros with the signature's own id: its checks run, and must refuse.
  cvl::updater::PublicKey key;
  key.id = signature->key_id;
  if (cvl::updater::verify(key, *signature, "release bytes")) std::abort();
  return 0;
}
