// Delivery runs of posted sales invoices: planning, assignment, dispatch, the outcome of each
// stop, completion and cancellation. Stock and sales are not touched: they were recorded when
// the invoices were posted; goods that come back go into stock through a sales return. Every
// write runs inside the caller's transaction.
//
// Rules:
// - Pending invoices are POSTED sales invoices of one branch that are on no live run. A run's
//   branch, and the pending list's, is the one chosen, else the caller's own branch (their
//   default warehouse's branch, else the head office). With a route, only invoices of the
//   route's customers are listed, in the route's stop order.
// - An invoice is on at most one run at a time: planning claims it (delivery_invoice_claims,
//   keyed by invoice), so of two planners racing for one invoice one wins and the other is
//   refused with 409 naming the run that holds it. The claim is released when its stop FAILS,
//   when the stop is removed, or when the run is cancelled before the stop was delivered; a
//   DELIVERED or PARTIAL stop keeps its invoice off the pending list for good.
// - A run is numbered from the DLV series of its branch and starts PLANNED; stops are numbered
//   1, 2, … in the order the invoices were sent, and stay gap-free when a stop is removed.
// - Life: PLANNED → DISPATCHED (needs an agent, at least one stop and no stop whose invoice was
//   cancelled since) → COMPLETED (needs every
//   stop recorded); PLANNED or DISPATCHED → CANCELLED with a reason. Stops are removed only from
//   a PLANNED run and recorded (DELIVERED, PARTIAL, FAILED) only while it is DISPATCHED, once
//   each. A move from the wrong status is refused with 409; each is a guarded update on the
//   status it leaves, which also serialises the run's history.
// - Assignment takes ACTIVE agents and vehicles, or keeps the ones assigned; a dispatched run
//   keeps an agent.
// - Each move writes a history event with the user; dispatch and completion tell the people
//   concerned (the agent's login, the planner, the dispatcher; never the one who acted).
// - Proof of delivery: one JPEG, PNG or WebP image per stop (recognised by its first bytes, not
//   by what the request says), 1 byte to 2 MiB, kept in the tenant's own database and served
//   only through the run's scope (delivery/delivery_access.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "delivery/delivery_access.hpp"
#include "http/error.hpp"
#include "http/message.hpp"
#include "http/principal.hpp"

namespace cvl::service::delivery {

inline constexpr std::size_t kMaxProofBytes = 2 * 1024 * 1024;

// A notification the caller raises in the same transaction.
struct Notice {
  std::string user_id;
  std::string subject;
  std::string body;
  std::string order_id;
};

enum class OrderMove { Dispatch, Complete };

http::Result<http::Json> pending_invoices(db::Executor& db, const http::Principal& user,
                                          const std::optional<std::string>& branch_id,
                                          const std::optional<std::string>& route_id);

// Summaries, newest delivery date first; `status` and `from` (a date) as chosen.
http::Result<http::Json> list_orders(db::Executor& db, const DeliveryScope& scope,
                                     const std::optional<std::string>& status,
                                     const std::optional<std::string>& from);

// The run with its stops and history, once it is within the scope.
http::Result<http::Json> order_json(db::Executor& db, const DeliveryScope& scope, const std::string& id);

// Plans a run from the plan dialog's body; answers its id.
http::Result<std::string> plan_order(db::Executor& tx, const http::Json& body, const http::Principal& user);

http::Status assign_order(db::Executor& tx, const std::string& id, const http::Json& body,
                          const http::Principal& user);

http::Result<std::vector<Notice>> move_order(db::Executor& tx, const DeliveryScope& scope, const std::string& id,
                                             OrderMove move, const http::Principal& user);

http::Status cancel_order(db::Executor& tx, const std::string& id, const http::Json& body,
                          const http::Principal& user);

http::Status remove_stop(db::Executor& tx, const std::string& id, const std::string& item_id,
                         const http::Principal& user);

http::Status record_stop(db::Executor& tx, const DeliveryScope& scope, const std::string& id,
                         const std::string& item_id, const http::Json& body, const http::Principal& user);

// "image/jpeg", "image/png" or "image/webp" from the file's first bytes; nullopt for anything else.
std::optional<std::string_view> image_type(std::string_view bytes);

http::Status save_proof(db::Executor& tx, const DeliveryScope& scope, const std::string& id,
                        const std::string& item_id, std::string_view bytes, const http::Principal& user);

struct Proof {
  std::string content_type;
  std::string bytes;
};

http::Result<Proof> load_proof(db::Executor& db, const DeliveryScope& scope, const std::string& id,
                               const std::string& item_id);

}  // namespace cvl::service::delivery
