/*
 * Drives the update check, the download with its signature check, and the bridge commands without
 * any network or real installation. A fake HTTP client answers from a table keyed by address, and
 * a recording installer notes what it was given. The fixture's settings fill in to the one check
 * address the table knows, and the answer stored there points to the download address. A test sets
 * up an offer, runs the check or the whole install, then compares the error, the addresses asked,
 * the progress events or the installed list.
 */
#include "updater/updater.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "lib/commands.hpp"
#include "support/minisign_signer.hpp"
#include "updater/commands.hpp"

namespace cvl::updater {
namespace {

using nlohmann::json;
using testing::MinisignKeyPair;

constexpr const char* kCheckUrl = "https://updates.test/desktop/linux/x86_64/0.1.0";
constexpr const char* kDownloadUrl = "https://updates.test/files/corvandel-0.2.0";

// Answers from a table; a body is delivered in chunks of at most `chunk` bytes.
class FakeHttp final : public HttpClient {
 public:
  // Keyed by the complete address; an address that is not in the table fails like an unknown host.
  std::map<std::string, Result<HttpResponse>> answers;
  // Addresses in the order asked, including those without an answer, so an empty list proves that
  // no request was made.
  std::vector<std::string> asked;
  // Must stay above zero, or the progress loop in get would not end.
  std::size_t chunk = 400;
  bool announce_length = true;

  Result<HttpResponse> get(const std::string& url, const DownloadListener* listener) override {
    asked.push_back(url);
    const auto found = answers.find(url);
    if (found == answers.end()) return Error{"Could not resolve host"};
    // Errors, calls without a listener and statuses outside 200 to 299 return without events. The
    // integer division does the sorting: 204 / 100 is 2, while 500 / 100 is 5.
    if (!found->second || listener == nullptr || found->second->status / 100 != 2) return found->second;
    const auto& body = found->second->body;
    listener->started(announce_length ? std::optional<std::uint64_t>(body.size()) : std::nullopt);
    // The last chunk is whatever remains: 1000 bytes give 400, 400 and 200. An empty body gives no
    // progress at all.
    for (std::size_t at = 0; at < body.size(); at += chunk) listener->progress(std::min(chunk, body.size() - at));
    return found->second;
  }
};

class RecordingInstaller final : public Installer {
 public:
  std::vector<std::pair<std::string, std::string>> installed;  // artefact, version
  Status outcome = ok_status();
  Status install(std::string_view artefact, const Update& update) override {
    // A prepared failure returns before anything is recorded, so the installed list holds
    // successful installs only.
    if (!outcome) return outcome;
    // The artefact arrives as a view, so it is copied to stay readable after the call has ended.
    installed.emplace_back(std::string(artefact), update.version);
    return ok_status();
  }
};

// The bridge's environment makes a client and an installer per call; these lend the test's own.
struct LentHttp final : HttpClient {
  explicit LentHttp(HttpClient& to) : to(to) {}
  Result<HttpResponse> get(const std::string& url, const DownloadListener* listener) override {
    return to.get(url, listener);
  }
  // Borrowed, not owned: the wrapped client must outlive this object, while destroying the wrapper
  // leaves the client and its records intact.
  HttpClient& to;
};

struct LentInstaller final : Installer {
  explicit LentInstaller(Installer& to) : to(to) {}
  Status install(std::string_view artefact, const Update& update) override { return to.install(artefact, update); }
  Installer& to;
};

// Members are built anew for each test, so answers, events and installs do not carry over between
// tests. Inside one test they pile up unless it clears them.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    // With the values below, the three placeholders become linux, x86_64 and 0.1.0, which gives
    // exactly kCheckUrl. Changing one of them means changing that constant too.
    settings_.endpoint = "https://updates.test/desktop/{{target}}/{{arch}}/{{current_version}}";
    settings_.public_key = keys_.public_key_base64();
    settings_.current_version = "0.1.0";
    settings_.target = "linux";
    settings_.arch = "x86_64";
  }

  // Stores the offer under the check address and the artefact under the download address.
  // Signature and artefact are separate arguments and are not compared here, which lets a test
  // offer a pair that does not match.
  void offer(const std::string& version, const std::string& artefact, const std::string& signature,
             const std::string& url = kDownloadUrl) {
    const json answer{{"version", version}, {"notes", "Faster billing"}, {"pub_date", "2027-01-04T10:00:00Z"},
                      {"url", url}, {"signature", signature}};
    // insert_or_assign replaces an earlier answer for the same address, where a plain insert would
    // keep the old one.
    http_.answers.insert_or_assign(kCheckUrl, HttpResponse{200, answer.dump()});
    http_.answers.insert_or_assign(url, HttpResponse{200, artefact});
  }

  // Runs the whole path from check to installer; the events are appended to events_ in the order
  // they arrive.
  Status install() {
    return download_and_install(http_, settings_, installer_, [this](const json& event) { events_.push_back(event); });
  }

  MinisignKeyPair keys_;
  Settings settings_;
  FakeHttp http_;
  RecordingInstaller installer_;
  std::vector<json> events_;
};

TEST_F(UpdaterTest, CheckFillsTheEndpointAndReadsTheOffer) {
  offer("0.2.0", "x", keys_.sign("x"));
  auto offered = check(http_, settings_);
  ASSERT_TRUE(offered.ok()) << offered.error().message;
  ASSERT_TRUE(offered->has_value());
  // Exactly one request: a check reads the offer but does not fetch the artefact.
  EXPECT_EQ(http_.asked, std::vector<std::string>{kCheckUrl});
  // The JSON for the page renames pub_date to date, adds the current version, and leaves out the
  // download address and the signature.
  EXPECT_EQ(to_json(**offered), (json{{"version", "0.2.0"}, {"currentVersion", "0.1.0"},
                                      {"notes", "Faster billing"}, {"date", "2027-01-04T10:00:00Z"}}));
}

TEST_F(UpdaterTest, CheckAnswers) {
  struct Case {
    const char* name;
    Result<HttpResponse> answer;
    bool offered;
    const char* error;  // empty: no error
  };
  // The signature "s" is no valid signature, yet the newer version is still offered: the check
  // only needs one to be present, and verification waits for the download.
  const auto offer_of = [](const char* version) {
    return HttpResponse{200, json{{"version", version}, {"url", kDownloadUrl}, {"signature", "s"}}.dump()};
  };
  // No offer and a failed check are different outcomes. Status 204 and a version that is not newer
  // than 0.1.0 succeed with an empty value, while the other refusals are errors that start with
  // "update check: ".
  const Case cases[] = {
      {"204", HttpResponse{204, ""}, false, ""},
      {"same version", offer_of("0.1.0"), false, ""},
      {"older version", offer_of("0.0.9"), false, ""},
      {"newer version", offer_of("0.1.1"), true, ""},
      {"500", HttpResponse{500, "oops"}, false, "update check: the update host answered with status 500"},
      {"not JSON", HttpResponse{200, "<html>"}, false, "update check: the answer is not a JSON object"},
      {"no version", HttpResponse{200, R"({"url":"https://x"})"}, false, "update check: the answer has no valid version"},
      {"no signature", HttpResponse{200, R"({"version":"0.2.0","url":"https://x"})"}, false,
       "update check: the answer has no download address or no signature"},
      {"no connection", Error{"Could not connect to server"}, false, "update check: Could not connect to server"},
  };
  for (const auto& c : cases) {
    http_.answers.insert_or_assign(kCheckUrl, c.answer);
    auto outcome = check(http_, settings_);
    if (*c.error != '\0') {
      ASSERT_FALSE(outcome.ok()) << c.name;
      EXPECT_EQ(outcome.error().message, c.error) << c.name;
      // An expected error has no value to look at, so the checks below are for successful outcomes
      // only.
      continue;
    }
    ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.error().message;
    EXPECT_EQ(outcome->has_value(), c.offered) << c.name;
  }
}

TEST_F(UpdaterTest, CheckRefusesPlainHttpWithoutAsking) {
  settings_.endpoint = "http://updates.test/desktop/{{target}}/{{arch}}/{{current_version}}";
  auto outcome = check(http_, settings_);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message,
            "update check: only HTTPS addresses are allowed, not http://updates.test/desktop/linux/x86_64/0.1.0");
  // The address is refused before the client is called, so nothing goes out over plain HTTP.
  EXPECT_TRUE(http_.asked.empty());
}

TEST_F(UpdaterTest, InstallsAVerifiedDownloadWithProgress) {
  // 1000 bytes at 400 a chunk need three progress events, the last one shorter.
  const std::string artefact(1000, 'p');
  offer("0.2.0", artefact, keys_.sign(artefact));
  const auto outcome = install();
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  ASSERT_EQ(installer_.installed.size(), 1u);
  EXPECT_EQ(installer_.installed[0], std::pair(artefact, std::string("0.2.0")));
  const std::vector<json> expected{
      {{"event", "Started"}, {"data", {{"contentLength", 1000}}}},
      {{"event", "Progress"}, {"data", {{"chunkLength", 400}}}},
      {{"event", "Progress"}, {"data", {{"chunkLength", 400}}}},
      {{"event", "Progress"}, {"data", {{"chunkLength", 200}}}},
      {{"event", "Finished"}},
  };
  // Compares the whole list, so a missing, extra or misplaced event fails as well.
  EXPECT_EQ(events_, expected);
}

TEST_F(UpdaterTest, AnUnannouncedLengthStartsWithoutOne) {
  http_.announce_length = false;
  offer("0.2.0", "abc", keys_.sign("abc"));
  ASSERT_TRUE(install().ok());
  // The data object is still sent when the length is unknown; it is merely empty, without a null
  // or zero length.
  EXPECT_EQ(events_.front(), (json{{"event", "Started"}, {"data", json::object()}}));
}

TEST_F(UpdaterTest, RefusalsLeaveTheInstalledProgramAlone) {
  const std::string artefact = "new program";
  const MinisignKeyPair other;
  struct Case {
    const char* name;
    // Runs inside the loop below, not while the table is built. The lambdas capture by reference,
    // so artefact, other and the fixture must still be alive then.
    std::function<void()> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"tampered file", [&] { offer("0.2.0", artefact + "!", keys_.sign(artefact)); },
       "update signature: the signature does not match the file"},
      {"other key", [&] { offer("0.2.0", artefact, other.sign(artefact)); },
       "update signature: the file is signed with another key"},
      {"truncated download",
       [&] {
         // The offer comes first because it also stores a good download, which the next line
         // replaces with the failure.
         offer("0.2.0", artefact, keys_.sign(artefact));
         http_.answers.insert_or_assign(kDownloadUrl, Error{"transfer closed with 500 bytes remaining to read"});
       },
       "update download: transfer closed with 500 bytes remaining to read"},
      {"bad signature file", [&] { offer("0.2.0", artefact, "not a signature"); },
       "update signature: the signature file is not in the minisign format"},
      {"download answers 500",
       [&] {
         offer("0.2.0", artefact, keys_.sign(artefact));
         http_.answers.insert_or_assign(kDownloadUrl, HttpResponse{500, "oops"});
       },
       "update download: the update host answered with status 500"},
      {"check answers 500", [&] { http_.answers.insert_or_assign(kCheckUrl, HttpResponse{500, ""}); },
       "update check: the update host answered with status 500"},
      {"nothing offered any more", [&] { http_.answers.insert_or_assign(kCheckUrl, HttpResponse{204, ""}); },
       "update check: no newer version is offered"},
      {"plain HTTP download", [&] { offer("0.2.0", artefact, keys_.sign(artefact), "http://updates.test/f"); },
       "update download: only HTTPS addresses are allowed, not http://updates.test/f"},
  };
  for (const auto& c : cases) {
    // Without this, answers from the previous case would stay in the table and could hide a
    // request to the wrong address.
    http_.answers.clear();
    c.arrange();
    const auto outcome = install();
    ASSERT_FALSE(outcome.ok()) << c.name;
    EXPECT_TRUE(outcome.error().message.starts_with(c.error)) << c.name << ": " << outcome.error().message;
    // The list is not cleared between cases, so a single wrong install would show in that case and
    // all later ones.
    EXPECT_TRUE(installer_.installed.empty()) << c.name;
  }
}

TEST_F(UpdaterTest, AnInstallerFailureIsReported) {
  offer("0.2.0", "abc", keys_.sign("abc"));
  // Download and signature are good here, so the error can only come from the installer; it gets
  // the prefix "update install: ".
  installer_.outcome = Error{"disk full"};
  const auto outcome = install();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "update install: disk full");
}

TEST_F(UpdaterTest, CommandsOnTheBridge) {
  const std::string artefact(10, 'a');
  offer("0.2.0", artefact, keys_.sign(artefact));
  CommandTable table;
  // The factories return a new wrapper each time, but all of them lead to the fixture's client and
  // installer, so state set there reaches every command.
  add_updater_commands(table, Environment{settings_, [this] { return std::make_unique<LentHttp>(http_); },
                                          [this] { return std::make_unique<LentInstaller>(installer_); }});
  ASSERT_TRUE(table.is_task("updater_check") && table.is_task("updater_download_and_install"));
  auto checked = table.dispatch("updater_check", json::object());
  ASSERT_TRUE(checked.ok());
  EXPECT_EQ((*checked)["version"], "0.2.0");
  std::vector<json> events;
  auto installed = table.run_task("updater_download_and_install", json::object(),
                                  [&](const json& event) { events.push_back(event); });
  ASSERT_TRUE(installed.ok()) << installed.error().message;
  // Success is reported as JSON null; what happened on the way is told by the events alone.
  EXPECT_EQ(*installed, json(nullptr));
  // Ten bytes fit into one chunk, so the events are Started, one Progress and Finished.
  EXPECT_EQ(events.size(), 3u);
  http_.answers.insert_or_assign(kCheckUrl, HttpResponse{204, ""});
  // When nothing is offered the check command answers null without an error, whereas an install in
  // the same situation fails with "no newer version is offered".
  EXPECT_EQ(*table.dispatch("updater_check", json::object()), json(nullptr));
}

}  // namespace
}  // namespace cvl::updater
