// Access tokens: what one key signs, only that key accepts, and only until it expires.
#include "auth/tokens.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "support/temp_folder.hpp"

namespace cvl::service::auth {
namespace {

// The claims last 900 seconds, from 1'000'000 to 1'000'900. The tests hand verify a time taken
// from these values, so no result depends on the clock of the machine.
const AccessClaims kClaims{.user_id = "u-1", .tenant_code = "acme", .session_id = "s-1",
                           .issued_at = 1'000'000, .expires_at = 1'000'900};

// Returns the reason for a refusal. An accepted token has already failed the test at the
// EXPECT_TRUE, so the Malformed returned for it cannot let a comparison with Malformed pass
// unnoticed.
TokenProblem problem_of(const std::variant<AccessClaims, TokenError>& checked) {
  EXPECT_TRUE(std::holds_alternative<TokenError>(checked)) << "the token was accepted";
  return std::holds_alternative<TokenError>(checked) ? std::get<TokenError>(checked).problem
                                                     : TokenProblem::Malformed;
}

TEST(AccessToken, AcceptedUntilItExpires) {
  const TokenSigner signer(TokenSigner::random_key());
  const std::string token = signer.sign(kClaims);
  const auto checked = signer.verify(token, kClaims.expires_at - 1);
  ASSERT_TRUE(std::holds_alternative<AccessClaims>(checked));
  EXPECT_EQ(std::get<AccessClaims>(checked), kClaims);
  // Expiry is exclusive: 1'000'899 is still accepted and 1'000'900 is already too late.
  EXPECT_EQ(problem_of(signer.verify(token, kClaims.expires_at)), TokenProblem::Expired);
}

TEST(AccessToken, RefusesOtherKeysAndAnyChangedByte) {
  const TokenSigner signer(TokenSigner::random_key());
  const TokenSigner other(TokenSigner::random_key());
  const std::string token = signer.sign(kClaims);
  const std::int64_t now = kClaims.issued_at;
  // The token is well formed and not yet expired at this time, so the key is the only thing left
  // to refuse.
  EXPECT_EQ(problem_of(other.verify(token, now)), TokenProblem::BadSignature);

  // Another tenant's payload under the original mac: the classic splice.
  AccessClaims forged = kClaims;
  // The forged claims are signed with the other key only to get a correctly encoded payload; that
  // signature is cut off below.
  forged.tenant_code = "beta";
  const std::string forged_token = other.sign(forged);
  // Everything before the dot comes from the forged token, the dot and what follows from the
  // genuine one.
  const std::string spliced = forged_token.substr(0, forged_token.find('.')) + token.substr(token.find('.'));
  EXPECT_EQ(problem_of(signer.verify(spliced, now)), TokenProblem::BadSignature);

  for (std::size_t at = 0; at < token.size(); ++at) {
    if (token[at] == '.') continue;
    std::string changed = token;
    // The replacement always differs from the original character: an 'A' becomes 'B' and anything
    // else becomes 'A'. A changed byte may break the encoding or only the signature, so the check
    // below accepts either problem.
    changed[at] = changed[at] == 'A' ? 'B' : 'A';
    EXPECT_TRUE(std::holds_alternative<TokenError>(signer.verify(changed, now))) << "byte " << at;
  }
}

TEST(AccessToken, MalformedTextIsRefused) {
  const TokenSigner signer(TokenSigner::random_key());
  const std::string_view tokens[] = {"", ".", "abc", "abc.", ".abc", "a.b.c", "%%%.%%%",
                                     "' OR '1'='1", "eyJ1aWQiOjF9.AAAA"};
  for (const auto token : tokens) {
    // Time 0 is before any expiry used here, so these texts are refused for their form and not for
    // their age.
    EXPECT_EQ(problem_of(signer.verify(token, 0)), TokenProblem::Malformed) << token;
  }
}

TEST(TokenKeyFile, MadeOnceWithMode0600AndKeptAcrossStarts) {
  cvl::testing::TempFolder folder;
  const auto file = folder.path() / "token.key";
  auto first = TokenSigner::from_key_file(file);
  ASSERT_TRUE(first.ok()) << first.error().message;
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // st_mode also holds the file type, so the mask keeps just the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0600);

  auto second = TokenSigner::from_key_file(file);
  ASSERT_TRUE(second.ok()) << second.error().message;
  // The second signer accepts what the first one signed, which it can do only if it read the
  // stored key instead of making a new one.
  EXPECT_TRUE(std::holds_alternative<AccessClaims>((*second)->verify((*first)->sign(kClaims), kClaims.issued_at)));

  // The temporary stream truncates the file and closes at the end of this statement, so the bad
  // text is on disk before the next call reads it. A damaged key file must be an error, not a
  // reason to make a new key.
  std::ofstream(file) << "not base64 at all\n";
  EXPECT_FALSE(TokenSigner::from_key_file(file).ok());
}

TEST(RefreshToken, NamesItsTenantAndIsStoredOnlyAsAHash) {
  const std::string token = new_refresh_token("acme-pharma");
  EXPECT_EQ(refresh_token_tenant(token), "acme-pharma");
  EXPECT_NE(token, new_refresh_token("acme-pharma"));
  const std::string hash = token_hash(token);
  EXPECT_EQ(hash.size(), 64u);
  // The tenant code has no dot, so the first dot ends it and the rest is the random part, which
  // must not show up in the stored hash.
  EXPECT_EQ(hash.find(token.substr(token.find('.') + 1)), std::string::npos);
  EXPECT_EQ(refresh_token_tenant("no-dot"), "");
}

}  // namespace
}  // namespace cvl::service::auth
