// A tenant ready to deliver invoices on WhatsApp for the API and sender tests: the sales
// fixture (one customer, paracetamol in stock), the PDF, message and settings routes, and a
// fake Graph API on loopback that the settings' checks and the sender talk to.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../api/receipts_fixture.hpp"
#include "api/sales/sales_invoice_pdf.hpp"
#include "api/messaging/whatsapp_messages.hpp"
#include "api/messaging/whatsapp_settings.hpp"
#include "fake_graph.hpp"
#include "messaging/graph_client.hpp"

namespace cvl::service::messaging::testing {

using api::testing::Json;

class WhatsAppTest : public api::testing::SalesAccountsTest {
 protected:
  static constexpr const char* kPhoneNumberId = "106540352242922";

  void add_routes(http::Router& router) override {
    SalesAccountsTest::add_routes(router);
    api::add_sales_invoice_pdf_routes(router, store());
    api::add_whatsapp_message_routes(router, store());
    api::add_whatsapp_settings_routes(router, store(), *secrets_, graph_);
  }

  Json settings_form(const std::string& token = FakeGraph::kToken) const {
    return {{"enabled", true},
            {"autoSend", true},
            {"phoneNumberId", kPhoneNumberId},
            {"businessAccountId", "102290129340398"},
            {"templateName", "invoice_pdf"},
            {"templateLanguage", "en_US"},
            {"accessToken", token},
            {"appSecret", "app-secret-1"}};
  }
  // Saves complete settings and verifies them against the fake: sending is live.
  void go_live() {
    const auto saved = call("PUT", "/whatsapp/settings", settings_form(), acme_token_);
    ASSERT_EQ(saved.status, 200) << saved.body;
    const auto verified = call("POST", "/whatsapp/settings/verify", nullptr, acme_token_);
    ASSERT_EQ(verified.status, 200) << verified.body;
    ASSERT_TRUE(verified.json()["live"].get<bool>()) << verified.body;
  }
  void customer_contact(const char* phone, bool opted_in) {
    ASSERT_TRUE(acme_->execute("UPDATE customers SET phone = :phone, whatsapp_opt_in = :opt_in WHERE id = :id",
                               {{"phone", phone ? db::Value(std::string(phone)) : db::Value()},
                                {"opt_in", opted_in ? 1 : 0},
                                {"id", customer_}})
                    .ok());
  }
  // Posts one strip to the customer with the given WhatsApp preference; answers the invoice.
  Json post_with_preference(const char* preference) {
    const Json body = {{"invoiceType", "WHOLESALE"},
                       {"warehouseId", main_},
                       {"customerId", customer_},
                       {"invoiceDate", "2026-11-10"},
                       {"whatsappPreference", preference},
                       {"post", true},
                       {"items", Json::array({Json{{"productId", para_}, {"quantity", "1"}}})},
                       {"payments", Json::array()}};
    const auto posted = call("POST", "/sales-invoices", body, acme_token_);
    EXPECT_EQ(posted.status, 201) << posted.body;
    return posted.json();
  }
  Json messages(const Json& invoice) {
    const auto answer = get("/sales-invoices/" + invoice["id"].get<std::string>() + "/whatsapp", acme_token_);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }
  std::string send_path(const Json& invoice) { return "/sales-invoices/" + invoice["id"].get<std::string>() + "/whatsapp"; }

  FakeGraph fake_;
  GraphClient graph_{fake_.base_url(), std::chrono::seconds(1)};
};

}  // namespace cvl::service::messaging::testing
