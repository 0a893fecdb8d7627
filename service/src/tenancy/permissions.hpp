// The permission catalogue: every code a role can hold, with its module and what it allows, and
// the system roles made for each new workspace with the codes each one holds.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace cvl::service::tenancy {

struct Permission {
  std::string_view code;
  std::string_view module;
  std::string_view description;
};

// In catalogue order (by module).
std::span<const Permission> permission_catalogue();

inline constexpr std::string_view kOwnerRole = "DISTRIBUTOR_OWNER";

struct SystemRole {
  std::string_view code;
  std::string_view name;
  std::string_view description;
  bool every_permission;                      // the owner's and the administrator's role
  std::vector<std::string_view> permissions;  // when not every permission
};

// DISTRIBUTOR_OWNER first; eight in all.
std::span<const SystemRole> system_roles();

}  // namespace cvl::service::tenancy
