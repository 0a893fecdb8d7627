// `corvandel-service serve`: the Service API and the web client on one address, until SIGINT
// or SIGTERM.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "db/tenant_store.hpp"
#include "cvl/result.hpp"
#include "mail/smtp_sender.hpp"

namespace cvl::service::app {

// Where the service keeps its data: SQLite files in the data folder, or a PostgreSQL server
// with the secret key in the data folder.
struct StorageOptions {
  std::filesystem::path data_folder;
  std::optional<std::string> postgres_url;
};

// Opens the storage every command works on. The PostgreSQL URL may hold a password, so no
// message repeats it.
cvl::Result<std::unique_ptr<db::TenantStore>> open_storage(const StorageOptions& options);

struct ServeOptions {
  std::filesystem::path data_folder;
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port (the line printed at start names it)
  std::optional<std::filesystem::path> web_root;  // none: frontend/dist of the repository
  std::optional<std::string> postgres_url;
  std::vector<std::string> cors_origins;  // normalised
  std::optional<mail::SmtpSettings> smtp;  // none: queued mail waits in the outbox
  std::string whatsapp_graph_url;           // the WhatsApp Graph API's base URL
  std::optional<std::filesystem::path> backup_folder;  // none: no daily backup
  int backup_keep = 7;                                 // daily backups kept per workspace
  std::optional<std::filesystem::path> releases;  // desktop releases to serve under /desktop
  std::optional<std::string> whatsapp_verify_token;  // from CVL_WHATSAPP_VERIFY_TOKEN; none: no handshake
};

// Checks the values of serve's options (port range, origin form).
cvl::Result<ServeOptions> serve_options(const ParsedOptions& options);

// The browser build beside the program: <repository>/frontend/dist for build/bin/corvandel-service.
std::filesystem::path default_web_root();

CommandSpec serve_command();

}  // namespace cvl::service::app
