// The master lists delivery runs draw on: routes with their customer stops in visiting order,
// delivery agents and vehicles. Every function runs inside the caller's transaction.
//
// Rules:
// - A route's code and a vehicle's registration number are unique within the tenant (any case).
// - A route's stops are saved whole, in the order sent, and numbered 1, 2, … with no gaps; a
//   customer is a stop of a route at most once. A route without a branch belongs to the default
//   branch (the head office).
// - An agent may be linked to one user login, and a login to one agent: that login then sees
//   and records only the runs assigned to the agent (delivery/delivery_access.hpp).
// - Nothing is deleted: routes, agents and vehicles are retired by making them INACTIVE.
// - An update checks the body's `version` when it carries one.
#pragma once

#include <optional>
#include <string>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::delivery {

enum class SetupKind { Route, Agent, Vehicle };

// GET lists: arrays, by code, name or registration number.
http::Result<http::Json> list_setup(db::Executor& db, SetupKind kind);

// A route with its stops; 404 when there is none.
http::Result<http::Json> route_json(db::Executor& db, const std::string& id);

// Creates (`id` empty) or updates the record from the form's body; answers the record's id.
// 422 with field errors for what the form would refuse, 404 for an unknown id, 409 for a stale
// version.
http::Result<std::string> save_setup(db::Executor& tx, SetupKind kind, const std::optional<std::string>& id,
                                     const http::Json& body);

// The record as the list shows it (a route without its stops).
http::Result<http::Json> setup_record_json(db::Executor& db, SetupKind kind, const std::string& id);

}  // namespace cvl::service::delivery
