/*
 * Seals short secrets with one symmetric key and makes the keys and passwords the service needs. A
 * box comes from from_key, directly or through from_key_file, which first makes sure that a key
 * file exists; both start libsodium before other work. seal and open mirror each other: prefix,
 * base64, then nonce, authentication tag and ciphertext in one buffer. Failures come back as Error
 * values, and key bytes held in local buffers are wiped after use.
 */
#include "db/secret_box.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace cvl::service::db {
namespace {

// seal writes this and open demands it, so changing it makes values sealed earlier unreadable.
constexpr std::string_view kSealedPrefix = "sb1:";

std::string to_base64(const unsigned char* bytes, std::size_t size, int variant) {
  // The encoded length counts the closing NUL: 32 bytes need 45 characters here, and the resize
  // below leaves 44.
  std::string text(sodium_base64_encoded_len(size, variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, size, variant);
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

Result<std::vector<unsigned char>> from_base64(std::string_view text) {
  std::vector<unsigned char> bytes(text.size());
  std::size_t size = 0;
  // Decoding never yields more bytes than the text has characters, so the buffer is large enough.
  // With no ignore list and no end pointer, libsodium refuses blanks and leftover characters
  // instead of stopping early.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return Error{"not valid base64"};
  }
  bytes.resize(size);
  return bytes;
}

Status start_sodium() {
  if (sodium_init() < 0) return Error{"the cryptography library could not start"};
  return ok_status();
}

Status write_new_key_file(const std::filesystem::path& file) {
  // O_EXCL keeps an existing key from being overwritten; EEXIST counts as success because the
  // caller then reads that key.
  const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? ok_status() : Status(Error{"cannot create the key file"});
  const std::string key = SodiumSecretBox::generate_key() + "\n";
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  // A partial file must go, or the next start would meet EEXIST and try to read a broken key.
  if (!written || !synced) {
    std::filesystem::remove(file);
    return Error{"cannot write the key file"};
  }
  return ok_status();
}

}  // namespace

Result<std::unique_ptr<SodiumSecretBox>> SodiumSecretBox::from_key(std::string_view key_base64) {
  if (auto started = start_sodium(); !started) return std::move(started).error();
  // from_base64 refuses blanks, so a newline at the end of a setting is cut off here.
  while (!key_base64.empty() && std::isspace(static_cast<unsigned char>(key_base64.back())) != 0) {
    key_base64.remove_suffix(1);
  }
  auto bytes = from_base64(key_base64);
  if (!bytes || bytes->size() != crypto_secretbox_KEYBYTES) {
    return Error{"the secret key setting must be 32 bytes in base64"};
  }
  std::unique_ptr<SodiumSecretBox> box(new SodiumSecretBox());
  std::copy(bytes->begin(), bytes->end(), box->key_.begin());
  sodium_memzero(bytes->data(), bytes->size());
  return box;
}

Result<std::unique_ptr<SodiumSecretBox>> SodiumSecretBox::from_key_file(
    const std::filesystem::path& file) {
  if (auto started = start_sodium(); !started) return std::move(started).error();
  if (auto created = write_new_key_file(file); !created) return std::move(created).error();
  std::ifstream in(file);
  std::string key;
  if (!std::getline(in, key)) return Error{"cannot read the key file"};
  // The box has its own copy of the key, so the text is wiped whether or not from_key succeeded.
  auto box = from_key(key);
  sodium_memzero(key.data(), key.size());
  return box;
}

std::string SodiumSecretBox::generate_key() {
  std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
  randombytes_buf(key.data(), key.size());
  std::string text = to_base64(key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
  sodium_memzero(key.data(), key.size());
  return text;
}

SodiumSecretBox::~SodiumSecretBox() { sodium_memzero(key_.data(), key_.size()); }

Result<std::string> SodiumSecretBox::seal(std::string_view plain) const {
  // Layout: 24 bytes of nonce, 16 of tag, then the ciphertext. A plain text of 10 bytes gives 50
  // bytes, or 68 base64 characters after the prefix.
  std::vector<unsigned char> out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                        out.data(), key_.data());
  return std::string(kSealedPrefix) +
         to_base64(out.data(), out.size(), sodium_base64_VARIANT_ORIGINAL);
}

Result<std::string> SodiumSecretBox::open(std::string_view sealed) const {
  if (!sealed.starts_with(kSealedPrefix)) return Error{"the sealed secret has an unknown form"};
  auto bytes = from_base64(sealed.substr(kSealedPrefix.size()));
  // Without this minimum of 40 bytes the subtractions below would wrap around; exactly 40 opens to
  // an empty string.
  if (!bytes || bytes->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return Error{"the sealed secret is damaged"};
  }
  const std::size_t box_size = bytes->size() - crypto_secretbox_NONCEBYTES;
  std::string plain(box_size - crypto_secretbox_MACBYTES, '\0');
  // The tag is checked before anything is decrypted, so a wrong key and altered bytes end in the
  // same error.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 bytes->data() + crypto_secretbox_NONCEBYTES, box_size,
                                 bytes->data(), key_.data()) != 0) {
    return Error{"the sealed secret does not open with this key"};
  }
  return plain;
}

std::string generate_password() {
  if (sodium_init() < 0) std::abort();  // cannot happen once the library is linked
  // 24 is a multiple of 3, so the base64 comes out at exactly 32 characters without padding.
  std::array<unsigned char, 24> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return to_base64(bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

}  // namespace cvl::service::db
