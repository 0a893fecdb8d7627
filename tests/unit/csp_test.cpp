/*
 * Checks the content security policy text, the per-load nonce, where the bootstrap script enters
 * the page and the version text. The policy without a load is compared as a whole; with a load,
 * only the parts that the nonce and hashes change are searched for.
 */
#include "lib/csp.hpp"

#include <gtest/gtest.h>

#include "lib/config.hpp"
#include "lib/page_bootstrap.hpp"

namespace cvl {
namespace {

// CVL_SERVICE_ORIGINS is joined to its neighbours by the preprocessor, so it has to be a string
// literal, and the spaces around it come from them.
TEST(Csp, BasePolicyFollowsTheDirectiveTable) {
  EXPECT_EQ(csp::policy(std::nullopt),
            "default-src 'self'; "
            "connect-src 'self' " CVL_SERVICE_ORIGINS " http://127.0.0.1:8080 http://localhost:8080; "
            "img-src 'self' data: blob:; "
            "style-src 'self' 'unsafe-inline'; "
            "script-src 'self'");
}

TEST(Csp, HtmlLoadAddsNonceAndBuildTimeHashes) {
  // Hashes are given with their single quotes, and the policy takes them over unchanged, after the
  // nonce.
  const std::string_view scripts[] = {"'sha256-AAA='", "'sha256-BBB='"};
  const std::string_view styles[] = {"'sha256-CCC='"};
  const auto policy = csp::policy(csp::HtmlLoad{"n0nce", {scripts, styles}});
  EXPECT_NE(policy.find("script-src 'self' 'nonce-n0nce' 'sha256-AAA=' 'sha256-BBB='"), std::string::npos)
      << policy;
  EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'sha256-CCC='"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("style-src 'self' 'unsafe-inline' 'nonce-"), std::string::npos)
      << "no nonce in style-src: the shell injects no style";
  EXPECT_EQ(policy.find("default-src 'self' 'nonce"), std::string::npos);
}

TEST(Csp, NoncesAreFreshPerLoad) {
  const auto a = csp::new_nonce();
  const auto b = csp::new_nonce();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 24u);
}

// Tags match in either case and may have attributes. "<header>" must not pass for "<head", and a
// page with no head, even an empty one, gets the script at its very start.
TEST(PageBootstrap, ScriptGoesFirstInTheHead) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<!doctype html><html><head><title>t</title></head></html>",
       "<!doctype html><html><head><script nonce=\"N\">B</script><title>t</title></head></html>"},
      {"<HTML><HEAD lang=\"en\">x</HEAD>", "<HTML><HEAD lang=\"en\"><script nonce=\"N\">B</script>x</HEAD>"},
      {"<header>no head</header>", "<script nonce=\"N\">B</script><header>no head</header>"},
      {"", "<script nonce=\"N\">B</script>"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(inject_bootstrap(html, "N", "B"), expected);
}

TEST(Config, VersionTextMatchesItsParts) {
  EXPECT_EQ(config::kVersion, std::to_string(config::kVersionMajor) + "." +
                                  std::to_string(config::kVersionMinor) + "." +
                                  std::to_string(config::kVersionPatch));
}

}  // namespace
}  // namespace cvl
