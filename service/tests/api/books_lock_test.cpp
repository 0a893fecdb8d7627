// The books lock over loopback, both backends: set and lifted through the company profile, and
// respected by every posting, whatever its document; dates after it post as before.
#include <gtest/gtest.h>

#include <string>

#include "api/admin/organisation.hpp"
#include "receipts_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;
using testing::SalesAccountsTest;

constexpr const char* kLocked = "Books are locked up to 31 Oct 2026. Choose a later date.";

class BooksLockApiTest : public SalesAccountsTest {
 protected:
  void add_routes(http::Router& router) override {
    SalesAccountsTest::add_routes(router);
    add_organisation_routes(router, store());
  }

  // Saves the company profile as it stands, with `change` applied.
  testing::RawResponse save_company(const std::function<void(Json&)>& change) {
    Json company = get("/company", acme_token_).json();
    company.erase("state");
    change(company);
    return call("PUT", "/company", company, acme_token_);
  }

  Json invoice_body(const std::string& date) const {
    return {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer_}, {"invoiceDate", date},
            {"post", true}, {"items", Json::array({Json{{"productId", para_}, {"quantity", "1"}}})}};
  }
};

TEST_P(BooksLockApiTest, NothingIsPostedOnOrBeforeTheLockedDate) {
  ASSERT_EQ(get("/company", acme_token_).json()["booksLockedUntil"], nullptr);
  const Json before_lock = post_invoice("1", "2026-10-20");

  const auto bad = save_company([](Json& c) { c["booksLockedUntil"] = "2026-02-30"; });
  EXPECT_EQ(bad.status, 422) << bad.body;
  EXPECT_TRUE(bad.json()["errors"].contains("booksLockedUntil")) << bad.body;
  const auto locked = save_company([](Json& c) { c["booksLockedUntil"] = "2026-10-31"; });
  ASSERT_EQ(locked.status, 200) << locked.body;
  EXPECT_EQ(locked.json()["booksLockedUntil"], "2026-10-31");
  // A save that does not name the lock leaves it as it is.
  ASSERT_EQ(save_company([](Json& c) { c.erase("booksLockedUntil"); }).status, 200);
  EXPECT_EQ(get("/company", acme_token_).json()["booksLockedUntil"], "2026-10-31");

  const std::int64_t vouchers = count("SELECT COUNT(*) FROM vouchers");
  struct Case {
    const char* name;
    const char* path;
    Json body;
  };
  const Case refused[] = {
      {"an invoice on the locked day", "/sales-invoices", invoice_body("2026-10-31")},
      {"an invoice before it", "/sales-invoices", invoice_body("2026-04-01")},
      {"a receipt", "/receipts",
       Json{{"customerId", customer_}, {"mode", "CASH"}, {"amount", "5"}, {"receiptDate", "2026-10-15"}}},
  };
  for (const Case& c : refused) {
    const auto answer = call("POST", c.path, c.body, acme_token_);
    EXPECT_EQ(answer.status, 422) << c.name << ": " << answer.body;
    EXPECT_EQ(answer.json()["detail"], kLocked) << c.name;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers"), vouchers);

  // After the lock, and once it is lifted, bills post; the refused ones used no number.
  const auto after = call("POST", "/sales-invoices", invoice_body("2026-11-01"), acme_token_);
  ASSERT_EQ(after.status, 201) << after.body;
  EXPECT_EQ(after.json()["documentNo"].get<std::string>().substr(after.json()["documentNo"].get<std::string>().size() - 6),
            "000002");
  ASSERT_EQ(save_company([](Json& c) { c["booksLockedUntil"] = nullptr; }).status, 200);
  EXPECT_EQ(call("POST", "/sales-invoices", invoice_body("2026-10-31"), acme_token_).status, 201);
  EXPECT_EQ(before_lock["status"], "POSTED");
  expect_books_balance();
}

CVL_BOTH_BACKENDS(BooksLockApiTest);

}  // namespace
}  // namespace cvl::service::api
