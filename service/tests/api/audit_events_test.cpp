// The audit trail over loopback, both backends: each kind of event with who, when, from where and
// what; nothing for a refused write; the chain check finding rows changed or removed behind the
// service; and reading only with AUDIT_VIEW.
#include "api/admin/audit_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/accounts/vouchers.hpp"
#include "api/admin/organisation.hpp"
#include "api/admin/roles.hpp"
#include "api/admin/users.hpp"
#include "receipts_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;
using testing::SalesAccountsTest;

// Drives the service over HTTP as a client would, then reads the audit trail back and compares
// each action with the event it left. The fixture mounts the routes that cause events beside those
// that read them, and its helpers narrow the trail to one action or entity type. The row count
// goes round the HTTP layer, so no filter or page size can affect it. The tampering tests also
// write to the table directly and then ask the verify route what it finds.
constexpr db::Sql kAccountId = "SELECT id FROM ledger_accounts WHERE code = :code";
constexpr db::Sql kEvents = "SELECT COUNT(*) FROM audit_events";

class AuditEventsApiTest : public SalesAccountsTest {
 protected:
  // The base routes must stay, since the tests post invoices and returns through them; the rest
  // serve the voucher, user, role and company calls made below.
  void add_routes(http::Router& router) override {
    SalesAccountsTest::add_routes(router);
    add_audit_event_routes(router, store());
    add_voucher_routes(router, store());
    add_user_routes(router, store());
    add_role_routes(router, store());
    add_organisation_routes(router, store());
  }

  // The trail's items for `query`, newest first.
  Json events(const std::string& query = "") {
    // The page size is fixed at 200, so a test that needs the whole trail must keep it shorter
    // than that.
    const auto answer = get("/audit-events?size=200&" + query, acme_token_);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json()["items"];
  }

  // The newest event of `action` on `entity_type`, else null.
  Json newest(const std::string& action, const std::string& entity_type) {
    // Returning from the first pass takes item 0, the latest match. With no match the result is
    // null, so callers that read several fields assert is_object() first.
    for (const Json& event : events("action=" + action + "&entityType=" + entity_type)) return event;
    return nullptr;
  }

  Json verify() {
    const auto answer = get("/audit-events/verify", acme_token_);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }

  std::int64_t recorded() { return count(kEvents); }

  // The row is read without a check, so the code must be one the workspace's chart of accounts
  // already holds.
  std::string account(const char* code) { return acme_->query_one(kAccountId, {{"code", code}})->text("id"); }
};

TEST_P(AuditEventsApiTest, SignInsAndFailedSignInsTellWhoAndFromWhere) {
  const std::string clerk = add_user(*acme_, "clerk", "BILLING_CLERK");
  const std::string token = sign_in("acme", "clerk");
  // Both bad sign-ins get the same 401, so the client can't tell a wrong password from an unknown
  // name. The difference shows in the trail's detail alone.
  const auto wrong = call("POST", "/auth/login",
                          {{"tenantCode", "acme"}, {"username", "clerk"}, {"password", "Wrong-Pass-9"},
                           {"clientType", "WEB"}});
  ASSERT_EQ(wrong.status, 401);
  ASSERT_EQ(call("POST", "/auth/login",
                 {{"tenantCode", "acme"}, {"username", "nobody"}, {"password", "Wrong-Pass-9"}, {"clientType", "WEB"}})
                .status,
            401);

  const Json signed_in = newest("SIGNED_IN", "USER");
  ASSERT_TRUE(signed_in.is_object());
  EXPECT_EQ(signed_in["userId"], clerk);
  EXPECT_EQ(signed_in["userName"], "clerk");
  EXPECT_EQ(signed_in["userFullName"], "Staff Member");
  EXPECT_EQ(signed_in["address"], "127.0.0.1");
  EXPECT_EQ(signed_in["entityId"], clerk);

  const Json failures = events("action=SIGN_IN_FAILED");
  ASSERT_EQ(failures.size(), 2u) << failures;
  EXPECT_EQ(failures[0]["userName"], "nobody");  // newest first
  EXPECT_TRUE(failures[0]["userId"].is_null());
  EXPECT_EQ(failures[0]["detail"], "No such user");
  // The username matched a user, so this failure carries an id, unlike the one for "nobody".
  EXPECT_EQ(failures[1]["userId"], clerk);
  EXPECT_EQ(failures[1]["detail"], "Wrong password");
  EXPECT_EQ(failures[1]["address"], "127.0.0.1");
  // The failed attempt has the same userId, so this also shows that the two filters apply
  // together.
  EXPECT_EQ(events("userId=" + clerk + "&action=SIGNED_IN").size(), 1u);

  // A wrong current password counts as a failed sign-in; the change itself is told too.
  ASSERT_EQ(call("POST", "/auth/change-password", {{"currentPassword", "Wrong-Pass-9"}, {"newPassword", "Other-Pass-2"}},
                 token)
                .status,
            422);
  // The old password still works here because the refused change above left it in place.
  ASSERT_EQ(call("POST", "/auth/change-password",
                 {{"currentPassword", std::string(testing::kPassword)}, {"newPassword", "Other-Pass-2"}}, token)
                .status,
            204);
  // Two failed sign-ins are already on the trail; newest() skips past them because this failure
  // came later.
  const Json wrong_current = newest("SIGN_IN_FAILED", "USER");
  EXPECT_EQ(wrong_current["userName"], "clerk");
  EXPECT_EQ(wrong_current["detail"], "Wrong current password");
  const Json changed = newest("PASSWORD_CHANGED", "USER");
  ASSERT_TRUE(changed.is_object());
  EXPECT_EQ(changed["userId"], clerk);
  EXPECT_EQ(changed["address"], "127.0.0.1");
}

TEST_P(AuditEventsApiTest, PostingsCancellationsReturnsAndManualVouchersAreToldOnceEach) {
  const Json posted = post_invoice("10", "2026-11-10");
  const std::string invoice_id = posted["id"];
  // A return names the invoice line it takes goods from, so the line's id is needed first.
  const Json line = invoice(posted)["items"][0];
  ASSERT_EQ(call("POST", "/sales-returns",
                 {{"salesInvoiceId", invoice_id}, {"reason", "Damaged"}, {"refundMode", nullptr},
                  {"items", Json::array({Json{{"salesInvoiceItemId", line["id"]}, {"baseQuantity", "10"},
                                              {"resaleable", true}, {"inspectionNote", nullptr}}})}},
                 acme_token_)
                .status,
            201);
  // A second invoice is cancelled so that the return and the cancellation concern different
  // documents and their events can be told apart.
  const Json other = post_invoice("1", "2026-11-10");
  ASSERT_EQ(call("POST", "/sales-invoices/" + other["id"].get<std::string>() + "/cancel",
                 {{"reason", "Wrong customer"}}, acme_token_)
                .status,
            200);
  // The two lines balance, 500 debited to account 5200 and 500 credited to 1000, with the unused
  // side of each line sent as null.
  const auto voucher = call("POST", "/accounting/vouchers",
                            {{"voucherType", "PAYMENT"}, {"voucherDate", "2026-11-10"}, {"narration", "Rent"},
                             {"lines", Json::array({Json{{"accountId", account("5200")}, {"debit", "500"},
                                                         {"credit", nullptr}, {"narration", nullptr}},
                                                    Json{{"accountId", account("1000")}, {"debit", nullptr},
                                                         {"credit", "500"}, {"narration", nullptr}}})}},
                            acme_token_);
  ASSERT_EQ(voucher.status, 201) << voucher.body;
  const std::string voucher_id = voucher.json()["id"];
  ASSERT_EQ(call("POST", "/accounting/vouchers/" + voucher_id + "/reverse", {{"reason", "Paid twice"}}, acme_token_)
                .status,
            201);

  // Two invoices, each told once however many vouchers it posts.
  const Json sale = events("action=POSTED&entityType=SALES_INVOICE");
  ASSERT_EQ(sale.size(), 2u) << sale;
  // Newest first puts the later, cancelled invoice at index 0, so the first invoice is at index 1.
  // Its cancelled sibling still counts as POSTED, because cancelling adds an event and leaves the
  // earlier one.
  EXPECT_EQ(sale[1]["entityId"], invoice_id);
  EXPECT_EQ(sale[1]["entityNo"], posted["documentNo"]);
  EXPECT_EQ(sale[1]["userId"], owner_);
  EXPECT_EQ(sale[1]["address"], "127.0.0.1");

  const Json returned = newest("POSTED", "SALES_RETURN");
  ASSERT_TRUE(returned.is_object());
  // rfind with position 0 can match only at the very start, so a result of 0 means the number
  // begins with the prefix.
  EXPECT_EQ(returned["entityNo"].get<std::string>().rfind("CRN/", 0), 0u) << returned;  // its credit note

  // No entity type is given, so a size of 1 also rules out a cancellation recorded against the
  // return or a voucher.
  const Json cancelled = events("action=CANCELLED");
  ASSERT_EQ(cancelled.size(), 1u) << cancelled;
  EXPECT_EQ(cancelled[0]["entityType"], "SALES_INVOICE");
  EXPECT_EQ(cancelled[0]["entityNo"], other["documentNo"]);
  EXPECT_NE(cancelled[0]["detail"].get<std::string>().find("Wrong customer"), std::string::npos);

  const Json manual = newest("POSTED", "VOUCHER");
  ASSERT_TRUE(manual.is_object());
  EXPECT_EQ(manual["entityId"], voucher_id);
  EXPECT_EQ(manual["entityNo"], voucher.json()["voucherNo"]);
  const Json reversed = newest("REVERSED", "VOUCHER");
  ASSERT_TRUE(reversed.is_object());
  // The reversal is filed under the voucher that was reversed, not under the new one that reverses
  // it.
  EXPECT_EQ(reversed["entityId"], voucher_id);
  EXPECT_NE(reversed["detail"].get<std::string>().find("Paid twice"), std::string::npos);
  EXPECT_TRUE(verify()["intact"]);
}

TEST_P(AuditEventsApiTest, ARefusedPostingRecordsNothing) {
  // Counting rows of every kind, rather than looking for a POSTED event, also catches an event of
  // some other action left by the refused request.
  const std::int64_t before = recorded();
  const auto refused = call("POST", "/sales-invoices",
                            {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer_},
                             {"invoiceDate", "2026-11-10"}, {"post", true},
                             {"items", Json::array({Json{{"productId", para_}, {"quantity", "5000"}}})}},
                            acme_token_);
  ASSERT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(recorded(), before);
}

TEST_P(AuditEventsApiTest, UserRoleAndSettingsChangesAreRecorded) {
  const auto role = call("POST", "/roles",
                         {{"code", "COUNTER"}, {"name", "Counter"}, {"description", ""},
                          {"permissions", {"SALES_VIEW", "SALES_CREATE"}}},
                         acme_token_);
  ASSERT_EQ(role.status, 201) << role.body;
  // The edit starts from the create answer, less the fields that were not in the create request,
  // so the permissions are the only thing that changes.
  Json edit = role.json();
  edit["permissions"] = {"SALES_VIEW", "RECEIPT_CREATE"};
  for (const char* key : {"id", "system", "userCount"}) edit.erase(key);
  ASSERT_EQ(call("PUT", "/roles/" + role.json()["id"].get<std::string>(), edit, acme_token_).status, 200);
  EXPECT_EQ(newest("ROLE_CREATED", "ROLE")["detail"], "Granted: SALES_CREATE, SALES_VIEW.");
  // The detail is the difference between the sets: SALES_VIEW is in both and goes unmentioned,
  // RECEIPT_CREATE is new and SALES_CREATE is gone.
  EXPECT_EQ(newest("ROLE_UPDATED", "ROLE")["detail"], "Granted: RECEIPT_CREATE. Withdrawn: SALES_CREATE.");

  const std::string branch = by_code(get("/branches", acme_token_).json(), "HO").value("id", "");
  const auto user = call("POST", "/users",
                         {{"fullName", "Meera Nair"}, {"username", "meera"}, {"email", "meera@acme.example"},
                          {"phone", nullptr}, {"password", "Welcome-2027"}, {"roleIds", {role.json()["id"]}},
                          {"branchIds", {branch}}, {"warehouseIds", {main_}}, {"defaultBranchId", branch},
                          {"defaultWarehouseId", main_}},
                         acme_token_);
  ASSERT_EQ(user.status, 201) << user.body;
  const Json created = newest("USER_CREATED", "USER");
  EXPECT_EQ(created["entityNo"], "meera");
  EXPECT_EQ(created["detail"], "Roles: COUNTER");
  // userId is the person who acted, here the owner; the new user appears as the entity, with the
  // username as its number.
  EXPECT_EQ(created["userId"], owner_);

  Json user_edit = user.json();
  for (const char* key : {"id", "roleNames", "lastLoginAt", "status", "owner"}) user_edit.erase(key);
  user_edit["password"] = nullptr;
  // The list replaces the old one, so sending BILLING_CLERK alone both grants it and withdraws
  // COUNTER.
  user_edit["roleIds"] = {acme_->query_one("SELECT id FROM roles WHERE code = 'BILLING_CLERK'")->text("id")};
  const auto roles_changed = call("PUT", "/users/" + user.json()["id"].get<std::string>(), user_edit, acme_token_);
  ASSERT_EQ(roles_changed.status, 200) << roles_changed.body;
  EXPECT_EQ(newest("ROLES_CHANGED", "USER")["detail"], "Granted: BILLING_CLERK. Withdrawn: COUNTER.");

  Json company = get("/company", acme_token_).json();
  company.erase("state");
  company["booksLockedUntil"] = "2026-10-31";
  ASSERT_EQ(call("PUT", "/company", company, acme_token_).status, 200);
  // One save leaves two events, since the books lock is recorded under an entity type of its own.
  EXPECT_TRUE(newest("SETTINGS_CHANGED", "COMPANY").is_object());
  EXPECT_EQ(newest("SETTINGS_CHANGED", "BOOKS_LOCK")["detail"], "Locked until 2026-10-31");
}

TEST_P(AuditEventsApiTest, TheCheckFindsRowsChangedOrRemovedBehindTheService) {
  // With what the fixture already recorded, these sign-ins make at least four rows, so seq 2 and 3
  // exist and neither is the last.
  for (int i = 0; i < 3; ++i) sign_in("acme", "owner");
  const Json intact = verify();
  EXPECT_TRUE(intact["intact"]);
  EXPECT_GE(intact["checked"].get<int>(), 4);
  EXPECT_TRUE(intact["brokenAt"].is_null());

  struct Case {
    const char* what;
    db::Sql tamper;
    db::Sql undo;
    std::int64_t broken_at;
  };
  // Order matters: the changed address is put back before the next case, or the check would still
  // stop at 2 instead of reporting 3. The removed row has no undo and so must come last.
  const std::vector<Case> cases = {
      {"a changed address", "UPDATE audit_events SET address = '10.0.0.9' WHERE seq = 2",
       "UPDATE audit_events SET address = '127.0.0.1' WHERE seq = 2", 2},
      {"a removed row", "DELETE FROM audit_events WHERE seq = 3", "", 3},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(acme_->execute(c.tamper).ok()) << c.what;
    const Json found = verify();
    EXPECT_FALSE(found["intact"]) << c.what;
    EXPECT_EQ(found["brokenAt"], c.broken_at) << c.what;
    EXPECT_TRUE(found["problem"].is_string()) << c.what;
    if (!c.undo.text().empty()) {
      ASSERT_TRUE(acme_->execute(c.undo).ok());
    }
  }
}

// When seq 3 goes, later rows remain to show the gap. Here none follows, so the check has to
// notice that the trail ends too early.
TEST_P(AuditEventsApiTest, TheLastRowRemovedIsFoundToo) {
  sign_in("acme", "owner");
  // The row count doubles as the last seq, which holds while seq runs from 1 without gaps.
  const std::int64_t last = recorded();
  ASSERT_TRUE(acme_->execute("DELETE FROM audit_events WHERE seq = :seq", {{"seq", last}}).ok());
  const Json found = verify();
  EXPECT_FALSE(found["intact"]);
  EXPECT_EQ(found["brokenAt"], last);
}

TEST_P(AuditEventsApiTest, OnlyAuditViewHoldersReadTheTrailOfTheirOwnWorkspace) {
  const std::string clerk = user_token("clerk", "BILLING_CLERK");
  EXPECT_EQ(get("/audit-events", clerk).status, 403);
  EXPECT_EQ(get("/audit-events/verify", clerk).status, 403);
  const std::string admin = user_token("admin", "ADMINISTRATOR");
  EXPECT_EQ(get("/audit-events", admin).status, 200);
  // beta's owner sees beta's sign-in only.
  const Json beta = get("/audit-events?size=200", beta_token_).json();
  for (const Json& event : beta["items"]) {
    EXPECT_NE(event["userName"], "clerk");
  }
  // Month 13 is no date, and the next range ends before it starts; both are refused with 400
  // rather than answered with an empty list.
  EXPECT_EQ(get("/audit-events?from=2027-13-01", acme_token_).status, 400);
  EXPECT_EQ(get("/audit-events?from=2027-01-10&to=2027-01-01", acme_token_).status, 400);
}

TEST_P(AuditEventsApiTest, DatesFilterByTheDayBothEndsIncluded) {
  // The first ten characters of the timestamp are its date. Using it for both ends would find
  // nothing if `to` stopped at the day's midnight.
  const std::string today = db::now_text().substr(0, 10);
  EXPECT_FALSE(events("from=" + today + "&to=" + today).empty());
  EXPECT_TRUE(events("to=2000-01-01").empty());
  const auto page = get("/audit-events?size=1&page=0", acme_token_).json();
  EXPECT_EQ(page["items"].size(), 1u);
  // totalItems covers the whole trail, not the page of one, and its match with the stored count
  // shows that reading adds no event.
  EXPECT_EQ(page["totalItems"], recorded());
}

}  // namespace

// Parameterised tests run only once instantiated, so a new fixture in this file would need a line
// like this too.
CVL_BOTH_BACKENDS(AuditEventsApiTest);

}  // namespace cvl::service::api
