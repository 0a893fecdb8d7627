#include "api/api_routes.hpp"

#include "api/accounts.hpp"
#include "api/customer_accounts.hpp"
#include "api/customers.hpp"
#include "api/inventory.hpp"
#include "api/lookups.hpp"
#include "api/manufacturers.hpp"
#include "api/notifications.hpp"
#include "api/organisation.hpp"
#include "api/price_lists.hpp"
#include "api/print_settings.hpp"
#include "api/receipts.hpp"
#include "api/products.hpp"
#include "api/roles.hpp"
#include "api/sales_invoice_pdf.hpp"
#include "api/sales_invoices.hpp"
#include "api/sales_returns.hpp"
#include "api/special_prices.hpp"
#include "api/stock_adjustments.hpp"
#include "api/suppliers.hpp"
#include "api/tax_profiles.hpp"
#include "api/users.hpp"
#include "api/vouchers.hpp"
#include "api/whatsapp_messages.hpp"

namespace cvl::service::api {

void add_api_routes(http::Router& router, db::TenantStore& store) {
  add_organisation_routes(router, store);
  add_user_routes(router, store);
  add_role_routes(router, store);
  add_lookup_routes(router, store);
  add_notification_routes(router, store);
  add_product_routes(router, store);
  add_tax_profile_routes(router, store);
  add_price_list_routes(router, store);
  add_special_price_routes(router, store);
  add_customer_routes(router, store);
  add_supplier_routes(router, store);
  add_manufacturer_routes(router, store);
  add_inventory_routes(router, store);
  add_stock_adjustment_routes(router, store);
  add_account_routes(router, store);
  add_voucher_routes(router, store);
  add_sales_invoice_routes(router, store);
  add_sales_invoice_pdf_routes(router, store);
  add_whatsapp_message_routes(router, store);
  add_receipt_routes(router, store);
  add_sales_return_routes(router, store);
  add_customer_account_routes(router, store);
  add_print_settings_routes(router, store);
}

}  // namespace cvl::service::api
