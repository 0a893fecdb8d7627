/*
 * Holds two fixed tables, the permissions that exist and the system roles built from them, and
 * hands them out as read-only spans. The catalogue is a compile-time array; the roles are a vector
 * made on first use, because each role carries a list of its own. A role names its permissions by
 * code or sets a flag that stands for the whole catalogue. Both tables are read by
 * write_reference_data, which stores the roles with their codes in a tenant's database, so an edit
 * here reaches a workspace only when that step runs for it.
 */
#include "tenancy/permissions.hpp"

#include <array>

namespace cvl::service::tenancy {

namespace {

// The codes are stored as text in role_permissions, so they act as keys and not as labels. Seeding
// only adds rows: after a code is renamed here, roles stored earlier still hold the old one, and
// the new one is added beside it at the next run. Module and description are not written by the
// seeding and can be reworded freely. Entries of one module stand together, and a new one belongs
// within its group to keep the order by module.
constexpr std::array kCatalogue = {
    Permission{"DASHBOARD_VIEW", "Dashboard", "Dashboard figures"},
    Permission{"PRODUCT_VIEW", "Products", "Products list and product detail; manufacturers and GST rates"},
    Permission{"PRODUCT_CREATE", "Products", "New products"},
    Permission{"PRODUCT_UPDATE", "Products", "Edit products; activate and deactivate them"},
    Permission{"PRODUCT_DELETE", "Products", "Activate and deactivate products"},
    Permission{"MANUFACTURER_VIEW", "Manufacturers", "Manufacturers list"},
    Permission{"MANUFACTURER_MANAGE", "Manufacturers", "New and edited manufacturers"},
    Permission{"CUSTOMER_VIEW", "Customers", "Customers list and customer detail"},
    Permission{"CUSTOMER_MANAGE", "Customers", "New and edited customers"},
    Permission{"SUPPLIER_VIEW", "Suppliers", "Suppliers list"},
    Permission{"SUPPLIER_MANAGE", "Suppliers", "New and edited suppliers"},
    Permission{"PRICING_MANAGE", "Pricing", "Price lists, customer special prices and product schemes"},
    Permission{"TAX_MANAGE", "Tax", "GST rates and new rates"},
    Permission{"GST_VIEW", "GST", "GST returns; GST rates"},
    Permission{"GST_MANAGE", "GST", "E-invoice and e-way bill details of invoices"},
    Permission{"SALES_VIEW", "Sales", "Sales invoices, receipts, sales returns and customer accounts"},
    Permission{"SALES_CREATE", "Sales", "Billing, retail counter, drafts and new invoices"},
    Permission{"SALES_POST", "Sales", "Post invoices and bills; send an invoice again"},
    Permission{"SALES_CANCEL", "Sales", "Cancel invoices"},
    Permission{"SALES_RETURN", "Sales", "Sales returns"},
    Permission{"PRICE_OVERRIDE", "Sales", "Raise a line's discount or free quantity above the default"},
    Permission{"BATCH_OVERRIDE", "Sales", "Choose a line's batch by hand"},
    Permission{"RECEIPT_CREATE", "Payments", "Receive payments from customers"},
    Permission{"PAYMENT_VIEW", "Payments", "Receipts, customer accounts, supplier payments; chart of accounts"},
    Permission{"PAYMENT_CREATE", "Payments", "Pay suppliers"},
    Permission{"PURCHASE_VIEW", "Purchases", "Purchase invoices, orders and returns"},
    Permission{"PURCHASE_CREATE", "Purchases", "New purchase invoices and orders; save and cancel drafts"},
    Permission{"PURCHASE_POST", "Purchases", "Post purchase invoices; approve, cancel and close orders"},
    Permission{"PURCHASE_RETURN", "Purchases", "Purchase returns"},
    Permission{"INVENTORY_VIEW", "Inventory", "Stock, expiry alerts, transfers, adjustments, counts, stock ledger"},
    Permission{"BATCH_MANAGE", "Inventory", "Quarantine and release batches; acknowledge expiry alerts"},
    Permission{"STOCK_TRANSFER", "Inventory", "Stock transfers"},
    Permission{"STOCK_ADJUSTMENT", "Inventory", "Stock adjustments and opening stock"},
    Permission{"STOCK_COUNT", "Inventory", "Stock counts"},
    Permission{"DELIVERY_VIEW", "Delivery", "Deliveries, routes and fleet"},
    Permission{"DELIVERY_MANAGE", "Delivery", "Plan, dispatch and cancel deliveries; routes and fleet"},
    Permission{"DELIVERY_UPDATE", "Delivery", "Record delivery outcomes"},
    Permission{"ACCOUNTING_VIEW", "Accounts", "Day book, ledgers, chart of accounts, reconciliation"},
    Permission{"ACCOUNTING_POST", "Accounts", "New accounts, manual vouchers, voucher reversal"},
    Permission{"FINANCIAL_REPORT_VIEW", "Accounts", "Financial statements"},
    Permission{"FINANCIAL_CLOSE", "Accounts", "Open the next financial year and close a year"},
    Permission{"REPORT_VIEW", "Reports", "Reports"},
    Permission{"COMPANY_VIEW", "Administration", "Company profile (read only)"},
    Permission{"COMPANY_MANAGE", "Administration", "Edit the company profile and invoice print format"},
    Permission{"BRANCH_VIEW", "Administration", "Branches and warehouses"},
    Permission{"BRANCH_MANAGE", "Administration", "New, edited, activated and deactivated branches"},
    Permission{"WAREHOUSE_VIEW", "Administration", "Branches and warehouses"},
    Permission{"WAREHOUSE_MANAGE", "Administration", "New, edited, activated and deactivated warehouses"},
    Permission{"USER_VIEW", "Administration", "Users (read only)"},
    Permission{"USER_MANAGE", "Administration", "New and edited users, password resets, activation"},
    Permission{"ROLE_VIEW", "Administration", "Roles (read only)"},
    Permission{"ROLE_MANAGE", "Administration", "New, edited and deleted roles"},
    Permission{"NOTIFICATION_VIEW", "Administration", "Notification bell and own notifications"},
    Permission{"SETTINGS_MANAGE", "Administration", "Notification channels and log, messages, WhatsApp settings"},
    Permission{"AUDIT_VIEW", "Administration", "Audit trail: sign-ins, changes and postings (read only)"},
};

// Gives the one shared list by reference. Nothing compares the codes below with kCatalogue: a
// misspelt one compiles and is passed on to the insert as it stands, so check each new code
// against the catalogue by hand.
const std::vector<SystemRole>& roles() {
  // A local static is built on the first call, and the language guarantees that this happens once
  // even when threads call together. It also makes the list usable by code that runs during
  // start-up, whatever the order in which source files are initialised. The first two roles leave
  // their list empty because the flag decides; a code left out of all the other lists, such as
  // SALES_CANCEL or PRICE_OVERRIDE, is therefore held by those two alone. The first entry's code
  // must stay equal to kOwnerRole, or the owner's grant finds no role and writes nothing.
  static const std::vector<SystemRole> kRoles = {
      {"DISTRIBUTOR_OWNER", "Distributor owner", "The workspace owner: every permission", true, {}},
      {"ADMINISTRATOR", "Administrator", "Runs the workspace: every permission", true, {}},
      {"BILLING_CLERK", "Billing clerk", "Billing, customers and receipts", false,
       {"DASHBOARD_VIEW", "PRODUCT_VIEW", "CUSTOMER_VIEW", "CUSTOMER_MANAGE", "SALES_VIEW", "SALES_CREATE",
        "SALES_POST", "SALES_RETURN", "RECEIPT_CREATE", "PAYMENT_VIEW", "INVENTORY_VIEW", "NOTIFICATION_VIEW"}},
      {"PURCHASE_MANAGER", "Purchase manager", "Suppliers, purchases and supplier payments", false,
       {"DASHBOARD_VIEW", "PRODUCT_VIEW", "PRODUCT_CREATE", "PRODUCT_UPDATE", "MANUFACTURER_VIEW",
        "MANUFACTURER_MANAGE", "SUPPLIER_VIEW", "SUPPLIER_MANAGE", "PURCHASE_VIEW", "PURCHASE_CREATE",
        "PURCHASE_POST", "PURCHASE_RETURN", "PAYMENT_VIEW", "PAYMENT_CREATE", "INVENTORY_VIEW", "REPORT_VIEW",
        "NOTIFICATION_VIEW"}},
      {"STOCK_KEEPER", "Stock keeper", "Stock, batches, transfers, adjustments and counts", false,
       {"DASHBOARD_VIEW", "PRODUCT_VIEW", "PURCHASE_VIEW", "INVENTORY_VIEW", "BATCH_MANAGE", "STOCK_TRANSFER",
        "STOCK_ADJUSTMENT", "STOCK_COUNT", "WAREHOUSE_VIEW", "NOTIFICATION_VIEW"}},
      {"ACCOUNTANT", "Accountant", "Books, payments, GST and financial statements", false,
       {"DASHBOARD_VIEW", "PRODUCT_VIEW", "CUSTOMER_VIEW", "SUPPLIER_VIEW", "TAX_MANAGE", "GST_VIEW",
        "GST_MANAGE", "SALES_VIEW", "PURCHASE_VIEW", "RECEIPT_CREATE", "PAYMENT_VIEW", "PAYMENT_CREATE",
        "ACCOUNTING_VIEW", "ACCOUNTING_POST", "FINANCIAL_REPORT_VIEW", "FINANCIAL_CLOSE", "REPORT_VIEW",
        "NOTIFICATION_VIEW"}},
      {"DELIVERY_MANAGER", "Delivery manager", "Delivery planning, routes and fleet", false,
       {"DASHBOARD_VIEW", "CUSTOMER_VIEW", "SALES_VIEW", "DELIVERY_VIEW", "DELIVERY_MANAGE", "DELIVERY_UPDATE",
        "NOTIFICATION_VIEW"}},
      {"DELIVERY_AGENT", "Delivery agent", "Records the outcome of own deliveries", false,
       {"DELIVERY_VIEW", "DELIVERY_UPDATE", "NOTIFICATION_VIEW"}},
  };
  return kRoles;
}

}  // namespace

// The span points into the constexpr array, so callers may keep it for the whole run of the
// program.
std::span<const Permission> permission_catalogue() { return kCatalogue; }

// Safe to keep as well, since the static vector is const and is not resized after it is built. The
// span does not own the roles; copying a SystemRole out of it copies its permission list too, so
// loops take it by reference.
std::span<const SystemRole> system_roles() { return roles(); }

}  // namespace cvl::service::tenancy
