// The Windows protector against the real data-protection API. Wine words its messages
// differently from Windows, so error texts are checked by their " (os error N)" ending.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_folder.hpp"
#include "vault/protector.hpp"
#include "vault/vault.hpp"

namespace cvl::vault {
namespace {

// Needs text before the code: "Failed. (os error 13)" passes, while "(os error 13)" alone or code
// 0 does not. regex_match covers the whole string and a dot does not match a line break, so a
// message of several lines fails too.
bool ends_with_os_code(const std::string& text) {
  static const std::regex pattern(R"(.+\S \(os error [1-9][0-9]*\)$)");
  return std::regex_match(text, pattern);
}

// ntdll.dll is loaded in every Windows process, so its handle can be had without loading or
// releasing anything. Wine's copy exports wine_get_version, which the Windows one lacks.
bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class DpapiTest : public ::testing::Test {
 protected:
  testing::TempFolder temp_;
  // Declared after temp_, because members are set up in order of declaration and this one needs
  // the folder's path.
  std::unique_ptr<Protector> protector_ = make_user_protector(temp_.path());
};

TEST_F(DpapiTest, SealedFormIsTheBareSystemBlob) {
  const std::string plain = "refresh-token-4f9d2c81a7";
  auto sealed = protector_->protect(plain, entropy_for("cvl.refresh"));
  ASSERT_TRUE(sealed.ok()) << sealed.error().message;
  // A DPAPI blob starts with version 1 and the provider's GUID; nothing of ours goes before it.
  // Wine writes a provider of its own.
  const std::string windows_header(
      "\x01\x00\x00\x00\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb", 20);
  // The length is given because the header holds zero bytes: built from the literal alone, the
  // string would end after its first byte. Four version bytes, fifteen characters and the last
  // zero make 20.
  const std::string wine_header("\x01\x00\x00\x00Wine Crypt32 ok\0", 20);
  const std::string& header = running_under_wine() ? wine_header : windows_header;
  EXPECT_EQ(sealed->substr(0, header.size()), header);
  EXPECT_EQ(sealed->find(plain), std::string::npos);

  auto opened = protector_->unprotect(*sealed, entropy_for("cvl.refresh"));
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ(*opened, plain);
}

TEST_F(DpapiTest, EmptyValueAndBinaryBytesRoundTrip) {
  // The cases are an empty value, bytes with a zero and a non-text byte, and 70000 bytes, more
  // than a 16-bit length could count.
  for (const std::string& plain : {std::string(), std::string("\0\xff\x01", 3), std::string(70000, 'x')}) {
    auto sealed = protector_->protect(plain, entropy_for("k"));
    ASSERT_TRUE(sealed.ok()) << sealed.error().message;
    auto opened = protector_->unprotect(*sealed, entropy_for("k"));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(*opened, plain);
  }
}

TEST_F(DpapiTest, RefusesOtherEntropyAndDamagedBlobsWithTheOsCode) {
  auto sealed = protector_->protect("value", entropy_for("name"));
  ASSERT_TRUE(sealed.ok()) << sealed.error().message;
  std::string damaged_end = *sealed;
  // Flips a single bit near the end, so the blob keeps its length and header and only its content
  // is wrong.
  damaged_end[damaged_end.size() - 3] = static_cast<char>(damaged_end[damaged_end.size() - 3] ^ 0x40);

  // Two blobs are whole but come with the wrong entropy; the other four have the right entropy but
  // are changed, cut in half, empty or one byte long.
  const std::pair<std::string, std::string> refused[] = {
      {*sealed, entropy_for("other")},
      {*sealed, entropy_for("")},
      {damaged_end, entropy_for("name")},
      {sealed->substr(0, sealed->size() / 2), entropy_for("name")},
      {std::string(), entropy_for("name")},
      {"x", entropy_for("name")},
  };
  for (const auto& [blob, entropy] : refused) {
    auto opened = protector_->unprotect(blob, entropy);
    ASSERT_FALSE(opened.ok()) << "blob of " << blob.size() << " bytes, entropy " << entropy;
    EXPECT_TRUE(ends_with_os_code(opened.error().message)) << opened.error().message;
  }
}

// Setting aside renames the file without sealing it again. The blob is still bound to "a", so
// reading it as "a.unreadable-1" offers the wrong entropy and is a sure way to a system refusal.
TEST_F(DpapiTest, VaultReportsARefusalWithTheDecryptPrefixAndTheOsCode) {
  Vault vault(platform::native_file_system(), *protector_, temp_.path() / "vault");
  ASSERT_TRUE(vault.write("a", "kept").ok());
  ASSERT_TRUE(vault.set_aside("a", "1").ok());
  const auto message = vault.read("a.unreadable-1").error().message;
  const std::string prefix = "DPAPI decrypt failed: wrong Windows account or damaged file (";
  ASSERT_TRUE(message.starts_with(prefix)) << message;
  ASSERT_TRUE(message.ends_with(")")) << message;
  // Cuts off the prefix and the closing bracket, which leaves the protector's own message with the
  // code at its end.
  EXPECT_TRUE(ends_with_os_code(message.substr(prefix.size(), message.size() - prefix.size() - 1)))
      << message;
}

}  // namespace
}  // namespace cvl::vault
