// What posted bills have received against purchase orders. A bill line entered against an order
// line adds its charged quantity (free goods aside), converted into the order line's pack, to
// the line's received quantity; the order then follows: every line received in full → RECEIVED,
// anything received → PARTIALLY_RECEIVED. Only an APPROVED or PARTIALLY_RECEIVED order receives
// (the bill's pricing refuses any other).
#pragma once

#include <string>

#include "db/db.hpp"
#include "domain/decimal.hpp"
#include "http/error.hpp"

namespace cvl::service::purchases {

// Adds `base_quantity` base units to the order line.
http::Status receive_on_order_line(db::Executor& tx, const std::string& order_item_id,
                                   const domain::Decimal& base_quantity);

// Moves the order to PARTIALLY_RECEIVED or RECEIVED by its lines' received quantities.
http::Status refresh_order_status(db::Executor& tx, const std::string& order_id);

}  // namespace cvl::service::purchases
