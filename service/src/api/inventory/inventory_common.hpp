// Pieces shared by the inventory and stock-document endpoints: the caller's tenant database,
// handler binding, and the JSON forms of stored quantities and costs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "api/tenant_routes.hpp"
#include "db/tenant_store.hpp"
#include "http/paging.hpp"
#include "http/router.hpp"

namespace cvl::service::api::inventory {

// Every query of a request runs in the caller's own tenant database.

// The :limit and :offset parameters of a register's page statement.
void add_page_params(db::Params& params, const http::PageRequest& page);

// "12.500" from thousandths; "3.2500" from ten-thousandths.
std::string quantity_json(std::int64_t thousandths);
std::string cost_json(std::int64_t ten_thousandths);

// A query parameter, trimmed; nullopt when absent or blank.
std::optional<std::string> query_text(const http::Request& request, std::string_view name);

// A query parameter that must be one of `allowed`; nullopt when absent or blank, 400 listing the
// choices otherwise.
http::Result<std::optional<std::string>> query_choice(const http::Request& request, std::string_view name,
                                                      std::span<const std::string_view> allowed);

// The query flag "true" (anything else, or absence, is false).
bool query_flag(const http::Request& request, std::string_view name);

// A stock document register: the caller's rows of `list` (which takes :user_id to keep to the
// caller's warehouses), each as `item` makes it, as a JSON array.
http::Result<http::Response> user_document_list(TenantContext& context, const db::Sql& list,
                                                http::Json (*item)(const db::Row&));

// A YYYY-MM-DD query parameter; 400 naming it when it is not a date.
http::Result<std::optional<std::string>> query_date(const http::Request& request, std::string_view name);

}  // namespace cvl::service::api::inventory
