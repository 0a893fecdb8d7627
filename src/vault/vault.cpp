/*
 * Stores each text value as one sealed file in a folder and turns it back into text on request.
 * The methods that take a name check it before they build a path from it, then combine the
 * protector, which seals or opens the bytes, with the file system, which moves them. Writing goes
 * through a temporary file that is renamed into place, and listing recognises entries by their
 * extension. The file system and the protector are held by reference and must outlive the vault.
 */
#include "vault/vault.hpp"

#include <algorithm>

#include "vault/entry_name.hpp"

namespace cvl::vault {
namespace {

constexpr std::string_view kEntryExtension = ".bin";
// Differs from the entry extension so that list() passes over a temporary file left by an
// interrupted write.
constexpr std::string_view kTempExtension = ".tmp";

Error invalid_name(std::string_view name) {
  return Error{"invalid vault name: " + std::string(name)};
}

}  // namespace

// Reading and writing must build the same bytes here, or the value does not open. For "notes" the
// result is 27 + 5 = 32 bytes long.
std::string entropy_for(std::string_view name) {
  std::string entropy(kEntropyLabel);
  entropy.append(name);
  return entropy;
}

// Strict check: each lead byte fixes the sequence length, the continuation bytes are folded into a
// code point, and the finished code point is tested for range. Empty input is valid.
bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. That is
    // why the overlong test further down needs no case for length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the input is refused before its missing bytes could be
    // read.
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 to
      // 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, which is overlong, and F4
    // 90 80 80 decodes to 0x110000, just past the last code point.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    if (overlong || surrogate || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

// The extension is appended to the name, not swapped in, so a dot inside a name such as those
// set_aside makes stays part of it. The name must already be validated.
platform::Path Vault::entry_file(std::string_view name, std::string_view extension) const {
  return folder_ / (std::string(name) + std::string(extension));
}

Result<std::optional<std::string>> Vault::read(std::string_view name) {
  if (!is_valid_entry_name(name)) return invalid_name(name);
  auto sealed = files_.read_file(entry_file(name, kEntryExtension));
  if (!sealed) {
    // A missing entry is a normal answer, given as an empty optional; other read failures are
    // reported as errors.
    if (sealed.error().not_found()) return std::optional<std::string>{};
    return prefixed("vault read: ", sealed.error());
  }
  auto plain = protector_.unprotect(*sealed, entropy_for(name));
  if (!plain) {
    return Error{"DPAPI decrypt failed: wrong Windows account or damaged file (" +
                 plain.error().message + ")"};
  }
  if (!is_valid_utf8(*plain)) return Error{"vault value is not text"};
  return std::optional<std::string>{std::move(plain).value()};
}

Status Vault::write(std::string_view name, std::string_view value) {
  if (!is_valid_entry_name(name)) return invalid_name(name);
  if (auto made = files_.create_folders(folder_); !made) {
    return prefixed("vault folder: ", made.error());
  }
  auto sealed = protector_.protect(value, entropy_for(name));
  if (!sealed) return Error{"DPAPI encrypt failed (" + sealed.error().message + ")"};
  // The temporary file sits in the same folder, so the rename does not cross file systems. Until
  // that rename the previous value stays untouched, and a failed write can be repeated because the
  // same temporary name is used again.
  const auto temp = entry_file(name, kTempExtension);
  if (auto written = files_.write_file(temp, *sealed); !written) {
    return prefixed("vault write: ", written.error());
  }
  if (auto committed = files_.rename(temp, entry_file(name, kEntryExtension), platform::Replace::Existing); !committed) {
    return prefixed("vault commit: ", committed.error());
  }
  return ok_status();
}

Status Vault::remove(std::string_view name) {
  if (!is_valid_entry_name(name)) return invalid_name(name);
  auto removed = files_.remove_file(entry_file(name, kEntryExtension));
  // Removing an entry that does not exist succeeds, so a removal can be repeated.
  if (!removed && !removed.error().not_found()) return prefixed("vault delete: ", removed.error());
  return ok_status();
}

Result<std::string> Vault::set_aside(std::string_view name, std::string_view suffix) {
  if (!is_valid_entry_name(name)) return invalid_name(name);
  // "notes" with suffix "1" becomes "notes.unreadable-1". Only the file name changes: the bytes
  // remain sealed for the old name, so read() under the new name does not open them. The longer
  // name is validated again because the suffix may break the name rules.
  std::string new_name = std::string(name) + ".unreadable-" + std::string(suffix);
  if (!is_valid_entry_name(new_name)) return invalid_name(new_name);
  // Never over an existing entry: an earlier set-aside value must not be lost.
  auto renamed = files_.rename(entry_file(name, kEntryExtension),
                               entry_file(new_name, kEntryExtension), platform::Replace::Never);
  if (!renamed) return prefixed("vault set aside: ", renamed.error());
  return new_name;
}

Result<std::vector<std::string>> Vault::list() {
  auto names = files_.list_folder(folder_);
  if (!names) {
    if (names.error().not_found()) return std::vector<std::string>{};
    return prefixed("vault list: ", names.error());
  }
  std::vector<std::string> entries;
  for (const auto& file_name : *names) {
    // The size test drops a file called just ".bin", which would give an empty name.
    if (file_name.size() <= kEntryExtension.size() || !file_name.ends_with(kEntryExtension)) continue;
    auto entry = file_name.substr(0, file_name.size() - kEntryExtension.size());
    if (is_valid_entry_name(entry)) entries.push_back(std::move(entry));
  }
  // The key is asked for only when there is something to open, so an empty vault lists without
  // one.
  if (!entries.empty()) {
    if (auto key = protector_.check_key(); !key) return prefixed("vault list: ", key.error());
  }
  std::stable_sort(entries.begin(), entries.end());  // std::string compares bytes as unsigned
  return entries;
}

}  // namespace cvl::vault
