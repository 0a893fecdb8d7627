// Paging and sorting from a query string: any names and values give a page request within its
// bounds or a 400, never a crash and never a sort the whitelist does not name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/paging.hpp"

using namespace cvl::service;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const http::SortWhitelist whitelist({{"name", "p.name"}, {"date", "i.invoice_date"}}, "name",
                                             http::SortDirection::Ascending, "p.id ASC");
  http::Request request;
  request.method = "GET";
  request.path = "/api/v1/things";
  // name=value pairs split at '&' and the first '=', as the server decodes them.
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const auto equals = pair.find('=');
    request.query.emplace(std::string(pair.substr(0, equals)),
                          equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1)));
  }
  const auto page = http::parse_page_request(request, whitelist);
  if (page) {
    if (page->size < 1 || page->size > http::kMaxPageSize || page->page < 0) std::abort();
    if (page->q.size() > http::kMaxSearchLength) std::abort();
    if (whitelist.find(page->sort->name) == nullptr) std::abort();
  }
  return 0;
}
