// The tenant's WhatsApp sending settings (one row, none until the first save) and what they
// still lack. Sending needs all of: sending switched on, the phone number id, the access token,
// the approved template and its language, and a successful check of the connection since the
// number or the token last changed ("live"). The secrets stay sealed here; only the sender and
// the connection check open them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "cvl/result.hpp"

namespace cvl::service::messaging {

struct WhatsAppSettings {
  bool enabled = false;
  bool auto_send = true;
  std::optional<std::string> phone_number_id;
  std::optional<std::string> business_account_id;
  std::optional<std::string> template_name;
  std::string template_language = "en";
  std::optional<std::string> access_token_sealed;
  std::optional<std::string> app_secret_sealed;
  std::optional<std::string> verified_phone;
  std::optional<std::string> verified_at;
  std::optional<std::string> last_verify_error;
  std::int64_t version = 0;  // 0: never saved

  // What setup still lacks, in plain words; empty when sending works.
  std::vector<std::string> missing() const;
  bool live() const { return missing().empty(); }
};

cvl::Result<WhatsAppSettings> read_whatsapp_settings(db::Executor& tenant);

}  // namespace cvl::service::messaging
