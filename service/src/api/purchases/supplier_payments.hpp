// Supplier payments and the bills they settle.
//
//   POST /supplier-payments                      PAYMENT_CREATE; 201; Idempotency-Key held by the
//                                                payment. Allocations given, or none (oldest
//                                                bills first); the rest is an advance
//   GET  /supplier-payments                      PAYMENT_VIEW or ACCOUNTING_VIEW; an array, newest
//                                                first (supplierId filter)
//   GET  /supplier-payments/{id}                 PAYMENT_VIEW or ACCOUNTING_VIEW; with allocations
//   GET  /suppliers/{id}/outstanding-invoices    PAYMENT_VIEW, ACCOUNTING_VIEW or PURCHASE_VIEW;
//                                                the supplier's unpaid posted bills, oldest first
//
// Payments belong to the branch of the user who recorded them; lists and reads are limited to
// the branches the caller may use. Rules in purchases/supplier_payments.hpp.
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// `clock` gives the payment date.
void add_supplier_payment_routes(http::Router& router, db::TenantStore& store,
                                 const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
