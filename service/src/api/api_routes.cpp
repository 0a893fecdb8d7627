/*
 * Fills one router with the API's resource groups by calling each group's registration function in
 * turn. Router, store and clock are passed on as they came, so the groups share one route table,
 * one store of tenant data and one notion of today. No request is handled here: a group such as
 * the dashboard adds its method, path, permission and handler, and the handler runs once a
 * matching request arrives. A new group needs its include among those below and its call in the
 * function; without the call its paths are not registered.
 */
#include "api/api_routes.hpp"

#include "api/accounts/accounts.hpp"
#include "api/accounts/backfill.hpp"
#include "api/accounts/books_reconciliation.hpp"
#include "api/accounts/customer_accounts.hpp"
#include "api/accounts/financial_years.hpp"
#include "api/accounts/statements.hpp"
#include "api/masters/customers.hpp"
#include "api/inventory/inventory.hpp"
#include "api/admin/lookups.hpp"
#include "api/masters/manufacturers.hpp"
#include "api/messaging/notifications.hpp"
#include "api/admin/organisation.hpp"
#include "api/purchases/purchase_invoices.hpp"
#include "api/purchases/purchase_returns.hpp"
#include "api/pricing/price_lists.hpp"
#include "api/purchases/purchase_orders.hpp"
#include "api/purchases/supplier_payments.hpp"
#include "api/admin/print_settings.hpp"
#include "api/sales/receipts.hpp"
#include "api/masters/products.hpp"
#include "api/admin/roles.hpp"
#include "api/sales/sales_invoice_pdf.hpp"
#include "api/sales/sales_invoices.hpp"
#include "api/sales/sales_returns.hpp"
#include "api/pricing/special_prices.hpp"
#include "api/inventory/stock_adjustments.hpp"
#include "api/masters/suppliers.hpp"
#include "api/pricing/tax_profiles.hpp"
#include "api/admin/users.hpp"
#include "api/accounts/vouchers.hpp"
#include "api/messaging/whatsapp_messages.hpp"
#include "api/tenant_routes.hpp"
#include "api/reports/reports.hpp"
#include "api/delivery/delivery.hpp"
#include "api/inventory/expiry_alerts.hpp"
#include "api/inventory/stock_counts.hpp"
#include "api/inventory/stock_transfers.hpp"
#include "api/dashboard/dashboard.hpp"
#include "api/gst/gst_returns.hpp"
#include "api/gst/sales_compliance.hpp"
#include "api/admin/audit_events.hpp"

namespace cvl::service::api {

// Some groups take the clock and others only the router and the store. A group that starts to
// depend on the current date has to be given `clock` here as well, or the clock chosen by the
// caller would not reach it.
void add_api_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store);
  add_organisation_routes(router, store);
  add_user_routes(router, store);
  add_role_routes(router, store);
  add_lookup_routes(router, store);
  add_notification_routes(router, store);
  add_product_routes(router, store);
  add_tax_profile_routes(router, store, clock);
  add_price_list_routes(router, store);
  add_special_price_routes(router, store);
  add_customer_routes(router, store);
  add_supplier_routes(router, store);
  add_manufacturer_routes(router, store);
  add_inventory_routes(router, store);
  add_stock_adjustment_routes(router, store, clock);
  add_account_routes(router, store);
  add_books_reconciliation_routes(router, store);
  add_voucher_routes(router, store, clock);
  add_statement_routes(router, store, clock);
  add_financial_year_routes(router, store, clock);
  add_backfill_routes(router, store);
  add_sales_invoice_routes(router, store, clock);
  add_sales_invoice_pdf_routes(router, store);
  add_whatsapp_message_routes(router, store);
  add_receipt_routes(router, store, clock);
  add_sales_return_routes(router, store, clock);
  add_customer_account_routes(router, store, clock);
  add_print_settings_routes(router, store);
  add_purchase_invoice_routes(router, store, clock);
  add_purchase_return_routes(router, store, clock);
  add_purchase_order_routes(router, store, clock);
  add_supplier_payment_routes(router, store, clock);
  add_report_routes(router, store, clock);
  add_delivery_routes(router, store);
  add_expiry_alert_routes(router, store, clock);
  add_stock_transfer_routes(router, store, clock);
  add_stock_count_routes(router, store, clock);
  // The dashboard takes no date from the request, so its figures for today, the month and the
  // trend all follow this clock.
  add_dashboard_routes(router, store, clock);
  add_gst_return_routes(router, store);
  add_sales_compliance_routes(router, store, clock);
  add_audit_event_routes(router, store);
}

}  // namespace cvl::service::api
