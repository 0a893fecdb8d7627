// The update host: desktop releases from a folder, answered the way the desktop updater asks.
#include <gtest/gtest.h>

#include "http/dispatcher.hpp"
#include "releases/release_shelf.hpp"
#include "support/temp_folder.hpp"

namespace cvl::service::testing {
namespace {

using http::Json;
using releases::ReleaseShelf;

class ReleasesTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so router_ exists before dispatcher_ takes it. The
  // shelf is opened after the files are written and mounted last.
  ReleasesTest() : router_(http::RouterOptions{}), dispatcher_(router_, std::nullopt, http::CorsPolicy({}), [](std::string_view) {}) {
    const auto shelf = temp_.path() / "linux" / "x86_64";
    cvl::testing::write_text(shelf / "release.json",
                             R"({"version":"0.2.0","notes":"Faster billing","pub_date":"2027-01-04T10:00:00Z","file":"corvandel-0.2.0"})");
    cvl::testing::write_text(shelf / "corvandel-0.2.0", "program bytes");
    cvl::testing::write_text(shelf / "corvandel-0.2.0.minisig", "untrusted comment: x\nsig\ntrusted comment: y\nglobal\n");
    // Lies in the shelf's root but outside any platform folder, so a path that climbs out of one
    // could reach it.
    cvl::testing::write_text(temp_.path() / "secret.txt", "not to be served");
    auto shelf_opened = ReleaseShelf::open(temp_.path());
    EXPECT_TRUE(shelf_opened.ok());
    shelf_.emplace(std::move(shelf_opened).value());
    // The handler reads shelf_ through this, so it works only while the fixture is alive.
    dispatcher_.mount(std::string(ReleaseShelf::kPrefix), [this](const http::Request& r) { return shelf_->serve(r); });
  }

  http::Response get(const std::string& path, const std::string& host = "updates.example.com") {
    http::Request request;
    request.method = "GET";
    request.path = path;
    // The offer's download link is built on this host name.
    request.headers.emplace("Host", host);
    return dispatcher_.handle(request);
  }

  cvl::testing::TempFolder temp_;
  http::Router router_;
  http::Dispatcher dispatcher_;
  std::optional<ReleaseShelf> shelf_;
};

TEST_F(ReleasesTest, OffersANewerReleaseWithItsSignatureAndServesTheFile) {
  const auto offer = get("/desktop/linux/x86_64/0.1.0");
  ASSERT_EQ(offer.status, 200);
  // The signature is the whole text of the .minisig file, line breaks included, and the link ends
  // in the name given as "file" in release.json.
  EXPECT_EQ(Json::parse(offer.body),
            (Json{{"version", "0.2.0"}, {"notes", "Faster billing"}, {"pub_date", "2027-01-04T10:00:00Z"},
                  {"url", "https://updates.example.com/desktop/linux/x86_64/files/corvandel-0.2.0"},
                  {"signature", "untrusted comment: x\nsig\ntrusted comment: y\nglobal\n"}}));
  const auto file = get("/desktop/linux/x86_64/files/corvandel-0.2.0");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, "program bytes");
  EXPECT_EQ(file.content_type, "application/octet-stream");
}

TEST_F(ReleasesTest, AnswersNothingNewerAndRefusesWhatIsNotOnTheShelf) {
  struct Case {
    const char* path;
    int status;
  };
  // 204 means nothing to offer: the caller has 0.2.0 or later, or its platform has no folder. A
  // version that cannot be read, such as "latest", is a 400. The release's own description and
  // signature exist on disk but are not downloads, so they answer 404.
  const Case cases[] = {
      {"/desktop/linux/x86_64/0.2.0", 204},   {"/desktop/linux/x86_64/0.3.0", 204},
      {"/desktop/windows/x86_64/0.1.0", 204}, {"/desktop/linux/x86_64/latest", 400},
      {"/desktop/linux/x86_64/files/release.json", 404}, {"/desktop/linux/x86_64/files/corvandel-0.2.0.minisig", 404},
      {"/desktop/../secret.txt/x/0.1.0", 404}, {"/desktop/linux/..%2f/0.1.0", 404},
      {"/desktop/linux", 404},
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.path).status, c.status) << c.path;
  // The same path gets a 200 with a plain host; a slash in the host would end up inside the
  // download link.
  EXPECT_EQ(get("/desktop/linux/x86_64/0.1.0", "evil/path").status, 400);
}

TEST_F(ReleasesTest, AnUnsignedReleaseIsNeverOffered) {
  // The shelf was opened while the signature still existed, so the 204 shows that its presence is
  // checked after opening, not remembered from then.
  std::filesystem::remove(temp_.path() / "linux" / "x86_64" / "corvandel-0.2.0.minisig");
  EXPECT_EQ(get("/desktop/linux/x86_64/0.1.0").status, 204);
}

}  // namespace
}  // namespace cvl::service::testing
