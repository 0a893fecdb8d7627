// The account request (create and update of the chart of accounts) read and checked field by
// field, before anything is looked up. Errors are keyed by the form's names ("bank.ifsc").
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/value.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::api::accounts {

struct BankDetails {
  std::string bank_name;
  std::string account_number;  // blank: none
  std::string ifsc;            // in capitals; blank: none
  std::string branch_name;     // blank: none
  bool is_default = false;
};

struct AccountForm {
  std::string code;
  std::string name;
  std::string description;  // blank: none
  std::string account_type;
  std::string account_group;
  std::string status;  // ACTIVE (when not sent) or INACTIVE
  std::optional<BankDetails> bank;  // only for the BANK group; otherwise dropped
  std::optional<std::int64_t> version;  // required on update
};

http::Result<AccountForm> read_account_form(const http::Json& body, bool update);

// The columns the form writes: :code, :name, :description, :account_type, :account_group,
// :status, :is_default_bank and the bank columns (NULL when blank or not a bank account), with
// :id, :now and, for an update, :version.
db::Params account_params(const AccountForm& form, const std::string& id, const std::string& now,
                          std::optional<std::int64_t> version = std::nullopt);

}  // namespace cvl::service::api::accounts
