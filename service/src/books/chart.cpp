#include "books/chart.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace cvl::service::books {

namespace {

using Groups = std::pair<std::string_view, std::array<std::string_view, 8>>;

// In the order the screens offer them; the first of each type is the one a new type starts with.
constexpr std::array<Groups, 5> kGroups = {{
    {"ASSET", {"CASH", "BANK", "SUNDRY_DEBTORS", "STOCK", "DUTIES_TAXES", "CURRENT_ASSETS", "FIXED_ASSETS",
               "LOANS_ADVANCES"}},
    {"LIABILITY", {"SUNDRY_CREDITORS", "CURRENT_LIABILITIES", "LOANS", "DUTIES_TAXES"}},
    {"EQUITY", {"CAPITAL", "RESERVES"}},
    {"INCOME", {"SALES", "INDIRECT_INCOME"}},
    {"EXPENSE", {"DIRECT_EXPENSES", "INDIRECT_EXPENSES"}},
}};

}  // namespace

bool group_of_type(std::string_view type, std::string_view group) {
  if (group.empty()) return false;
  for (const auto& [of, groups] : kGroups) {
    if (of == type) return std::find(groups.begin(), groups.end(), group) != groups.end();
  }
  return false;
}

}  // namespace cvl::service::books
