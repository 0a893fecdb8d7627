// Purchase orders: what is ordered from a supplier for one warehouse, and the order's life.
// Every function runs inside the caller's transaction.
//
// Rules:
// - An order takes its number from the PO series of its warehouse's branch when it is first
//   saved, and is dated that day. The number stays when a draft moves to another warehouse.
// - Each line is counted in the product's purchase pack: the pack marked as the default purchase
//   pack, else the first pack; the pack's size is kept with the line, so that later changes to
//   the product's packs do not change what was ordered.
// - The estimate is Σ round(quantity × rate, 2) over the lines that carry a rate.
// - Only an ACTIVE supplier and an ACTIVE warehouse the user may work in can be ordered for, and
//   only ACTIVE products.
// - Life: DRAFT (editable, with its version) → APPROVED → PARTIALLY_RECEIVED → RECEIVED, moved
//   by posted purchase invoices; DRAFT or APPROVED → CANCELLED; PARTIALLY_RECEIVED → CLOSED when
//   the rest will not come. RECEIVED, CLOSED and CANCELLED are final. A change from the wrong
//   status is refused with 409; every change is a guarded update on the status it leaves.
// - Orders belong to their warehouse: a user sees and changes only orders of warehouses they may
//   work in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "domain/decimal.hpp"
#include "http/error.hpp"
#include "http/message.hpp"
#include "http/principal.hpp"

namespace cvl::service::purchases {

struct OrderLineRequest {
  std::string product_id;
  domain::Decimal quantity;                      // 3 dp, above 0, in the product's purchase pack
  std::optional<domain::Decimal> free_quantity;  // 3 dp, 0 or more
  std::optional<domain::Decimal> rate;           // 4 dp per purchase pack, 0 or more
};

struct OrderRequest {
  std::string warehouse_id;
  std::string supplier_id;
  std::optional<std::string> expected_date;
  std::optional<std::string> notes;
  std::vector<OrderLineRequest> items;
};

enum class OrderAction { Approve, Cancel, Close };

// 422 with `items[i].quantity` style keys for what the form would refuse.
http::Result<OrderRequest> read_order_request(const http::Json& body);

// Saves a new DRAFT order dated `today`; answers its id.
http::Result<std::string> create_order(db::Executor& tx, const OrderRequest& request, const std::string& today,
                                       const http::Principal& user);

// Replaces a DRAFT order's header and lines. 409 when it is no longer a draft or a purchase
// invoice (a draft too) is entered against its lines, 409 STALE_VERSION when `version` is not the
// stored one.
http::Status update_order(db::Executor& tx, const std::string& id, std::int64_t version, const OrderRequest& request,
                          const http::Principal& user);

http::Status change_order_status(db::Executor& tx, const std::string& id, OrderAction action,
                                 const http::Principal& user);

// The order with its lines; 404 when there is none, 403 outside the user's warehouses.
http::Result<http::Json> order_json(db::Executor& tx, const std::string& id, const http::Principal& user);

// "PARTIALLY_RECEIVED" → "partially received", as messages name a status.
std::string status_words(std::string status);

}  // namespace cvl::service::purchases
