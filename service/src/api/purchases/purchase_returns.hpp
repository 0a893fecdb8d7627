// Purchase returns (debit notes) and claims of expired and damaged stock.
//
//   GET  /purchase-returns              PURCHASE_VIEW; newest first (supplierId, purchaseInvoiceId)
//   GET  /purchase-returns/{id}         PURCHASE_VIEW; with its lines
//   POST /purchase-returns              PURCHASE_RETURN; 201; against a posted purchase invoice
//   GET  /purchase-returns/claimable    PURCHASE_RETURN; ?supplierId: lines whose batches may be claimed
//   POST /purchase-returns/claims       PURCHASE_RETURN; one return per bill and reason
//
// Limited to the warehouses the caller may use. Rules in purchases/purchase_returns.hpp.
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_purchase_return_routes(http::Router& router, db::TenantStore& store,
                                const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
