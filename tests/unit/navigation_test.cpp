/*
 * Checks, from one table, how classify sorts an address: to the client, the current document or
 * the system browser, or refused.
 */
#include "lib/navigation.hpp"

#include <gtest/gtest.h>

namespace cvl::navigation {
namespace {

TEST(Navigation, SendsEachAddressWhereItBelongs) {
  const std::pair<const char*, Destination> cases[] = {
      {"corvandel://localhost/index.html", Destination::Client},
      {"corvandel://localhost/sales/invoices/7", Destination::Client},
      {"corvandel://localhost", Destination::Client},
      {"corvandel://localhost.evil.example/", Destination::Refused},
      {"corvandel://other/index.html", Destination::Refused},
      {"about:blank", Destination::Document},
      {"about:srcdoc", Destination::Document},
      {"blob:corvandel://localhost/0b6c1f6e-8d1f-4c35-9d59-2f1f3c4a5b6c", Destination::Document},
      {"blob:https://example.com/0b6c1f6e", Destination::Refused},
      {"blob:corvandel://localhostx/0b6c1f6e", Destination::Refused},
      {"https://www.nostrafin.com/terms.html", Destination::Browser},
      {"HTTPS://www.nostrafin.com/dpa.html", Destination::Browser},
      {"http://127.0.0.1:8080/help?x=1#top", Destination::Browser},
      {"https://user@example.com/", Destination::Browser},
      {"https://", Destination::Refused},
      {"https:///path", Destination::Refused},
      {"https://:443/", Destination::Refused},
      {"https://example.com/a b", Destination::Refused},
      {"https://example.com/\n--flag", Destination::Refused},
      {"file:///etc/passwd", Destination::Refused},
      {"javascript:alert(1)", Destination::Refused},
      {"data:application/pdf;base64,JVBERi0=", Destination::Refused},
      {"mailto:support@nostrafin.com", Destination::Refused},
      {"", Destination::Document},
  };
  for (const auto& [uri, expected] : cases) {
    EXPECT_EQ(classify(uri), expected) << uri;
  }
}

}  // namespace
}  // namespace cvl::navigation
