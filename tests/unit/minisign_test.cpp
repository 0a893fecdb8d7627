/*
 * Checks reading of minisign key and signature files and the verification built on them.
 * Signatures come from key pairs made inside each test, so a test can alter the file, the
 * signature text or the key and expect one particular refusal. Most checks go through a helper
 * that parses the key, then the signature, then verifies, and hands back the first error. One test
 * drives the real command-line tool where it is installed, which guards against the test signer
 * and the parser sharing the same misreading of the format.
 */
#include "updater/minisign.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/minisign_signer.hpp"
#include "support/temp_folder.hpp"

namespace cvl::updater {
namespace {

using testing::MinisignKeyPair;
using testing::SignOptions;

constexpr std::string_view kArtefact = "the new program's bytes\n";

// The key is parsed before the signature, so a bad key hides a bad signature, and the caller can
// tell the stage that failed only by the message.
Status verify_text(const std::string& key_text, const std::string& signature_text, std::string_view file) {
  auto key = parse_public_key(key_text);
  if (!key) return std::move(key).error();
  auto signature = parse_signature(signature_text);
  if (!signature) return std::move(signature).error();
  return verify(*key, *signature, file);
}

TEST(Minisign, AcceptsBothAlgorithmsAndBothKeyForms) {
  const MinisignKeyPair pair;
  for (bool prehashed : {true, false}) {
    const auto signature = pair.sign(kArtefact, SignOptions{prehashed, "timestamp:1 file:x"});
    EXPECT_TRUE(verify_text(pair.public_key_base64(), signature, kArtefact).ok()) << prehashed;
    EXPECT_TRUE(verify_text(pair.public_key_file(), signature, kArtefact).ok()) << prehashed;
  }
  // 152 Base64 characters hold 112 to 114 bytes, the comment line and the key line together. A
  // change in the length of either line shows up here.
  EXPECT_EQ(pair.public_key_base64().size(), 152u);
}

TEST(Minisign, RefusesWhatDoesNotHold) {
  const MinisignKeyPair pair;
  const MinisignKeyPair other;
  const auto good = pair.sign(kArtefact);
  std::string tampered(kArtefact);
  // Flips only the lowest bit of the first byte ('t' becomes 'u'); the length stays the same.
  tampered[0] ^= 1;
  std::string truncated(kArtefact.substr(0, 10));

  // The trusted comment is changed after signing: the file's signature still holds.
  std::string relabelled = good;
  // Both texts are 14 characters long, so just the last letter changes. The search text must match
  // the default trusted comment in SignOptions: if it is not found, replace throws.
  relabelled.replace(relabelled.find("file:corvandel"), 14, "file:corvandeX");

  struct Case {
    const char* name;
    std::string signature;
    std::string file;
    std::string error;
  };
  // Each row differs from a valid set in one respect. In the last row the four Base64 characters
  // of the signature line give at most three bytes, too few for even the 8-byte key id.
  const Case cases[] = {
      {"tampered file", good, tampered, "the signature does not match the file"},
      {"truncated file", good, truncated, "the signature does not match the file"},
      {"other key", other.sign(kArtefact), std::string(kArtefact), "the file is signed with another key"},
      {"trusted comment changed", relabelled, std::string(kArtefact),
       "the trusted comment's signature does not match"},
      {"not a signature file", "hello\n", std::string(kArtefact), "the signature file is not in the minisign format"},
      {"signature line cut short",
       "untrusted comment: x\nRUQ=\ntrusted comment: y\n" + std::string(88, 'A') + "\n",
       std::string(kArtefact), "the signature line is not a minisign signature"},
  };
  for (const auto& c : cases) {
    const auto outcome = verify_text(pair.public_key_base64(), c.signature, c.file);
    ASSERT_FALSE(outcome.ok()) << c.name;
    // Only the start is compared, so a message may carry further detail after the expected text.
    EXPECT_TRUE(outcome.error().message.starts_with(c.error)) << c.name << ": " << outcome.error().message;
  }
}

TEST(Minisign, RefusesAnotherKeyWhoseIdentifierMatches) {
  const MinisignKeyPair pair;
  const MinisignKeyPair other;
  auto key = parse_public_key(pair.public_key_base64());
  auto signature = parse_signature(other.sign(kArtefact));
  ASSERT_TRUE(key && signature);
  // Copying the id gets the signature past the key id comparison, which would otherwise answer
  // "signed with another key". The refusal must then come from the signature check itself.
  signature->key_id = key->id;
  const auto outcome = verify(*key, *signature, kArtefact);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "the signature does not match the file");
}

TEST(Minisign, RefusesUnusableKeys) {
  for (const std::string text : {"", "not base64 at all!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldRPQo=",
                                 "untrusted comment: x\n"}) {
    EXPECT_FALSE(parse_public_key(text).ok()) << text;
  }
}

// The signing tool itself, when installed: its key file and both of its signature kinds.
TEST(Minisign, ReadsTheSigningToolsFiles) {
  // The shell's "command -v" ends with a non-zero code when the tool is not found, and the test is
  // then skipped, not failed.
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
  const testing::TempFolder temp;
  const auto dir = temp.path();
  testing::write_text(dir / "artefact", kArtefact);
  // The steps are joined with && so the first failure ends the chain and sets the exit code. Input
  // comes from /dev/null so that a prompt meets end of file instead of waiting. -W makes a key
  // without a password and -l asks for the legacy signature.
  const std::string make = "cd '" + dir.string() +
                           "' && minisign -G -W -p key.pub -s key.sec >tool.log 2>&1 </dev/null && "
                           "minisign -S -s key.sec -m artefact -x hashed.minisig -t 'release 0.2.0' >>tool.log 2>&1 </dev/null && "
                           "minisign -S -l -s key.sec -m artefact -x legacy.minisig >>tool.log 2>&1 </dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << testing::read_text(dir / "tool.log");
  const auto key_file = testing::read_text(dir / "key.pub");
  for (const char* name : {"hashed.minisig", "legacy.minisig"}) {
    const auto signature = testing::read_text(dir / name);
    EXPECT_TRUE(verify_text(key_file, signature, kArtefact).ok()) << name;
    // The same key and signature must fail for other bytes, so the acceptance above cannot come
    // from a check that passes everything.
    EXPECT_FALSE(verify_text(key_file, signature, "other bytes").ok()) << name;
  }
  auto hashed = parse_signature(testing::read_text(dir / "hashed.minisig"));
  ASSERT_TRUE(hashed.ok());
  EXPECT_TRUE(hashed->prehashed);
  EXPECT_EQ(hashed->trusted_comment, "release 0.2.0");
  auto key = parse_public_key(key_file);
  ASSERT_TRUE(key.ok());
  // The tool writes the key id in hex into the comment line of its key file, so this fixes the
  // byte order and letter case of key_id_hex.
  EXPECT_NE(key_file.find(key_id_hex(key->id)), std::string::npos);
}

}  // namespace
}  // namespace cvl::updater
