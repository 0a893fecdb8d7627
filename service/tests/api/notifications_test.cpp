// The caller's own notifications over loopback on both backends: raised through notify(), listed
// newest first in pages of 25, counted, and marked read one by one or all at once, never reaching
// another user's or another tenant's.
#include "api/messaging/notifications.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/messaging/notify.hpp"
#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Raises notifications directly in a tenant's database with notify(), then lists, counts and reads
// them over HTTP as the clerk, the owner or another tenant. The fixture gives each notification a
// fixed moment, so the order and the printed times are known in advance. unread() is the common
// measure: it is taken for the caller and for others, to show that an action changed only the
// caller's own rows. The last test calls notify() alone and looks at what it refuses and how it
// behaves inside a transaction.
constexpr db::Sql kOwnerId = "SELECT id FROM users WHERE is_owner = 1";
constexpr db::Sql kCountStored = "SELECT COUNT(*) FROM notifications";
// The code also serves as the name, so one parameter fills both columns.
constexpr db::Sql kInsertRole =
    "INSERT INTO roles (id, code, name, created_at, updated_at) VALUES (:id, :code, :code, :now, :now)";
// Takes the role's id by its code and inserts nothing if the role is not there yet, so kInsertRole
// has to run first.
constexpr db::Sql kGrant =
    "INSERT INTO role_permissions (role_id, permission_code) SELECT id, :permission FROM roles WHERE code = :code";

// 09:00 UTC on 15 January 2027, since sys_days counts in UTC; a notification raised with 2 minutes
// prints as 09:02.
const auto kMorning = std::chrono::sys_days{std::chrono::year{2027} / 1 / 15} + std::chrono::hours{9};

class NotificationsApiTest : public ApiTest {
 protected:
  // Needs the base class's tenant and stops if that set-up was skipped. add_user() gives the id
  // that notifications are addressed to, sign_in() the token that requests are made with.
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    clerk_id_ = add_user(*acme_, "clerk", "BILLING_CLERK");
    clerk_token_ = sign_in("acme", "clerk");
  }

  void add_routes(http::Router& router) override { add_notification_routes(router, store()); }

  // Raises a notification `minutes` after kMorning and answers its id.
  std::string raise(db::Db& db, const std::string& user_id, int minutes, std::string subject,
                    std::string type = "LOW_STOCK") {
    // Designated initializers must keep the order in which Notification declares its fields.
    auto id = notify(db, {.user_id = user_id,
                          .type = std::move(type),
                          .subject = std::move(subject),
                          .body = "Body text",
                          .entity_type = "sales_invoice",
                          .entity_id = "inv-1",
                          .created_at = kMorning + std::chrono::minutes{minutes}});
    EXPECT_TRUE(id.ok()) << id.error().message;
    // An empty id after a failure lets the test carry on; the EXPECT_TRUE above has already
    // recorded the error.
    return id.ok() ? *id : std::string();
  }

  // Takes the database as an argument because the tests need the owner of either tenant.
  std::string owner_id(db::Db& db) { return db.query_one(kOwnerId)->text("id"); }

  std::int64_t unread(const std::string& token) {
    const auto answer = get("/notifications/unread-count", token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    // A missing count reads as -1, which no expected number can equal.
    return answer.json().value("count", std::int64_t{-1});
  }

  std::string clerk_id_;
  std::string clerk_token_;
};

std::vector<std::string> subjects(const Json& page) {
  std::vector<std::string> out;
  for (const Json& item : page["items"]) out.push_back(item.value("subject", "?"));
  return out;
}

// The clerk gets three notifications at minutes 1, 2 and 3, and the owner one at minute 4. Newest
// first, the clerk's list is therefore dues, expiry, paracetamol, and the owner's later one must
// neither lead it nor be counted.
TEST_P(NotificationsApiTest, OwnNotificationsAreListedNewestFirstCountedAndRead) {
  const std::string hostile = "Batch 'B1'); DROP TABLE notifications;-- ../../x \"q\"";
  const std::string first = raise(*acme_, clerk_id_, 1, "Paracetamol below reorder level");
  const std::string second = raise(*acme_, clerk_id_, 2, hostile, "EXPIRY");
  // Calls notify() directly to leave out the body and the entity, which raise() always fills in;
  // they are expected back as an empty text and two nulls.
  ASSERT_TRUE(notify(*acme_, {.user_id = clerk_id_, .type = "DUES", .subject = "Dues of Shree Medical",
                              .created_at = kMorning + std::chrono::minutes{3}}).ok());
  raise(*acme_, owner_id(*acme_), 4, "For the owner only");

  const auto listed = get("/notifications", clerk_token_);
  ASSERT_EQ(listed.status, 200) << listed.body;
  const Json page = listed.json();
  EXPECT_EQ(subjects(page), (std::vector<std::string>{"Dues of Shree Medical", hostile,
                                                      "Paracetamol below reorder level"}));
  EXPECT_EQ(page["totalItems"], 3);
  EXPECT_EQ(page["page"], 0);
  EXPECT_EQ(page["totalPages"], 1);
  EXPECT_EQ(page["items"][2]["id"], first);
  const Json expiry = page["items"][1];
  EXPECT_EQ(expiry["id"], second);
  EXPECT_EQ(expiry["type"], "EXPIRY");
  EXPECT_EQ(expiry["body"], "Body text");
  EXPECT_EQ(expiry["createdAt"], "2027-01-15T09:02:00.000Z");
  EXPECT_TRUE(expiry["readAt"].is_null());
  EXPECT_EQ(expiry["entityType"], "sales_invoice");
  EXPECT_EQ(expiry["entityId"], "inv-1");
  const Json dues = page["items"][0];
  EXPECT_EQ(dues["body"], "");
  EXPECT_TRUE(dues["entityType"].is_null());
  EXPECT_TRUE(dues["entityId"].is_null());
  EXPECT_EQ(subjects(get("/notifications?sort=createdAt,asc", clerk_token_).json()).front(),
            "Paracetamol below reorder level");
  EXPECT_EQ(unread(clerk_token_), 3);
  // The owner's token: the count belongs to the user, not to the tenant.
  EXPECT_EQ(unread(acme_token_), 1);

  // Reading one sets its moment and takes it out of the unread list; reading it again is harmless.
  ASSERT_EQ(call("POST", "/notifications/" + second + "/read", nullptr, clerk_token_).status, 204);
  // unread=false does not mean "only the read ones": it lists all three, read or not.
  const Json after = get("/notifications?unread=false", clerk_token_).json();
  EXPECT_EQ(after["totalItems"], 3);
  // Still at index 1, because reading a notification does not move it in the list.
  const std::string read_at = after["items"][1].value("readAt", "");
  // The length of a UTC timestamp with milliseconds, such as 2027-01-15T09:02:00.000Z.
  EXPECT_EQ(read_at.size(), 24u) << after.dump();
  EXPECT_EQ(call("POST", "/notifications/" + second + "/read", nullptr, clerk_token_).status, 204);
  // The second read keeps the first moment and does not overwrite it.
  EXPECT_EQ(get("/notifications", clerk_token_).json()["items"][1]["readAt"], read_at);
  EXPECT_EQ(unread(clerk_token_), 2);
  const Json unread_only = get("/notifications?unread=true", clerk_token_).json();
  EXPECT_EQ(unread_only["totalItems"], 2);
  EXPECT_EQ(subjects(unread_only),
            (std::vector<std::string>{"Dues of Shree Medical", "Paracetamol below reorder level"}));

  // Read all: the caller's only.
  ASSERT_EQ(call("POST", "/notifications/read-all", nullptr, clerk_token_).status, 204);
  EXPECT_EQ(unread(clerk_token_), 0);
  EXPECT_EQ(get("/notifications?unread=true", clerk_token_).json()["totalItems"], 0);
  // The owner's notification is still unread, so read-all stopped at the caller's own.
  EXPECT_EQ(unread(acme_token_), 1);
  // With nothing left to mark, the answer is still 204.
  EXPECT_EQ(call("POST", "/notifications/read-all", nullptr, clerk_token_).status, 204);
}

// 27 alerts numbered 0 to 26 by age: the first page holds 26 down to 2, the second holds 1 and 0.
// At ten to a page there are three pages, and the last, page 2 counting from zero, holds 27 - 20 =
// 7.
TEST_P(NotificationsApiTest, PagesHoldTwentyFiveUnlessASizeIsGiven) {
  for (int i = 0; i < 27; ++i) raise(*acme_, clerk_id_, i, "Alert " + std::to_string(i));
  const Json first = get("/notifications", clerk_token_).json();
  EXPECT_EQ(first["items"].size(), 25u);
  EXPECT_EQ(first["totalPages"], 2);
  EXPECT_EQ(first["items"][0]["subject"], "Alert 26");
  const Json second = get("/notifications?page=1&unread=false", clerk_token_).json();
  EXPECT_EQ(subjects(second), (std::vector<std::string>{"Alert 1", "Alert 0"}));
  const Json small = get("/notifications?size=10&page=2", clerk_token_).json();
  EXPECT_EQ(small["totalPages"], 3);
  EXPECT_EQ(small["items"].size(), 7u);

  // Each query has one bad value: words other than true and false, sizes outside the accepted
  // range, a negative page, a field that cannot be sorted by and an unknown direction. They are
  // refused, not replaced by a default.
  for (const char* query : {"unread=yes", "unread=1", "size=0", "size=201", "page=-1", "sort=subject,asc",
                            "sort=createdAt,sideways"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(get(std::string("/notifications?") + query, clerk_token_).status, 400);
  }
}

TEST_P(NotificationsApiTest, AnotherUsersOrTenantsNotificationIsNotFound) {
  const std::string owners = raise(*acme_, owner_id(*acme_), 1, "Owner's");
  const std::string betas = raise(*beta_, owner_id(*beta_), 1, "Beta's");
  const std::string mine = raise(*acme_, clerk_id_, 2, "Mine");

  // Another user's id, another tenant's, an unused one and a text with quotes all get the same
  // 404, so the answer does not tell whether such a notification exists.
  for (const std::string& id : {owners, betas, db::new_id(), std::string("x'%20OR%20'1'='1")}) {
    SCOPED_TRACE(id);
    const auto answer = call("POST", "/notifications/" + id + "/read", nullptr, clerk_token_);
    EXPECT_EQ(answer.status, 404) << answer.body;
  }
  EXPECT_EQ(call("POST", "/notifications/" + mine + "/read", nullptr, beta_token_).status, 404);
  // One unread each, as raised: none of the refused requests marked anything.
  EXPECT_EQ(unread(acme_token_), 1);
  EXPECT_EQ(unread(beta_token_), 1);
  EXPECT_EQ(unread(clerk_token_), 1);
  EXPECT_EQ(subjects(get("/notifications", beta_token_).json()), (std::vector<std::string>{"Beta's"}));

  // A repeated read with the same Idempotency-Key answers as the first did.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(call("POST", "/notifications/" + mine + "/read", nullptr, clerk_token_, "read-key-1").status, 204);
  }
  EXPECT_EQ(unread(clerk_token_), 0);
}

TEST_P(NotificationsApiTest, EveryRouteWantsATokenAndOneOfItsPermissions) {
  const std::string mine = raise(*acme_, clerk_id_, 1, "Mine");
  add_user(*acme_, "nobody", "");
  // Signed in but without a role, so the routes answer 403 and not 401.
  const std::string nobody = sign_in("acme", "nobody");
  // SETTINGS_MANAGE alone is enough.
  const std::string now = db::timestamp_utc(std::chrono::system_clock::now());
  // The role comes first, then its permission, then the user who is given it, as each step refers
  // to the one before by code.
  ASSERT_TRUE(acme_->execute(kInsertRole, {{"id", db::new_id()}, {"code", "SETTINGS_ONLY"}, {"now", now}}).ok());
  ASSERT_TRUE(acme_->execute(kGrant, {{"permission", "SETTINGS_MANAGE"}, {"code", "SETTINGS_ONLY"}}).ok());
  add_user(*acme_, "settings", "SETTINGS_ONLY");
  const std::string settings = sign_in("acme", "settings");

  struct Case {
    const char* method;
    std::string path;
    int allowed;
  };
  // The last column is the answer for the settings user. The permission opens the routes but not
  // other people's notifications, hence the 404 for the clerk's.
  const Case cases[] = {
      {"GET", "/notifications", 200},
      {"GET", "/notifications/unread-count", 200},
      {"POST", "/notifications/" + mine + "/read", 404},  // not the settings user's own
      {"POST", "/notifications/read-all", 204},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    EXPECT_EQ(call(c.method, c.path).status, 401);
    EXPECT_EQ(call(c.method, c.path, nullptr, "not-a-token").status, 401);
    EXPECT_EQ(call(c.method, c.path, nullptr, nobody).status, 403);
    EXPECT_EQ(call(c.method, c.path, nullptr, settings).status, c.allowed);
  }
  // The settings user's read-all went through, yet the clerk's notification is still unread.
  EXPECT_EQ(unread(clerk_token_), 1);
}

TEST_P(NotificationsApiTest, NotifyRefusesWhatItCannotStore) {
  struct Case {
    const char* what;
    Notification notification;
  };
  // Each case spoils one field and keeps the others acceptable, so the refusal can only come from
  // that field. The other tenant's owner does exist, but not among the users of this tenant.
  const Case cases[] = {
      {"lower-case type", {.user_id = clerk_id_, .type = "low_stock", .subject = "S"}},
      {"empty type", {.user_id = clerk_id_, .type = "", .subject = "S"}},
      {"type with a blank", {.user_id = clerk_id_, .type = "LOW STOCK", .subject = "S"}},
      {"empty subject", {.user_id = clerk_id_, .type = "EXPIRY", .subject = ""}},
      {"unknown user", {.user_id = db::new_id(), .type = "EXPIRY", .subject = "S"}},
      {"another tenant's user", {.user_id = owner_id(*beta_), .type = "EXPIRY", .subject = "S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(notify(*acme_, c.notification).ok());
  }
  // Counts the whole table, whoever the rows belong to, so a refused notification cannot have been
  // stored under another user either.
  EXPECT_EQ(*acme_->query_int64(kCountStored), 0);

  // Inside a transaction that rolls back, the notification goes with it.
  {
    // The transaction is never committed, so it is rolled back when tx goes out of scope at the
    // end of the block.
    auto tx = acme_->begin(db::Access::ReadWrite);
    ASSERT_TRUE(tx.ok()) << tx.error().message;
    // notify() accepts an open transaction as well as the database, so a notification can be
    // stored or dropped together with the work it reports.
    ASSERT_TRUE(notify(*tx, {.user_id = clerk_id_, .type = "EXPIRY", .subject = "Rolled back"}).ok());
  }
  EXPECT_EQ(*acme_->query_int64(kCountStored), 0);
  EXPECT_EQ(unread(clerk_token_), 0);
}

CVL_BOTH_BACKENDS(NotificationsApiTest);

}  // namespace
}  // namespace cvl::service::api
