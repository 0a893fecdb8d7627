/*
 * Turns the command line into checked ServeOptions, opens the storage and keys, starts the
 * background workers and the HTTP server, and then waits for SIGINT or SIGTERM. Option errors end
 * the command before anything is opened; later failures print one message and return kExitFailure.
 * In serve() the order of the locals matters, because the workers, router and dispatcher are built
 * on objects declared before them and C++ destroys locals in reverse. On a signal the server stops
 * first, then the workers.
 */
#include "app/serve.hpp"

#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "api/api_routes.hpp"
#include "api/sales/sales_invoice_pdf.hpp"
#include "api/messaging/alert_scheduler.hpp"
#include "api/messaging/notification_delivery.hpp"
#include "api/messaging/whatsapp_settings.hpp"
#include "app/backup_schedule.hpp"
#include "app/expiry_job.hpp"
#include "api/messaging/whatsapp_webhook.hpp"
#include "app/routes.hpp"
#include "app/tenant_idempotency_store.hpp"
#include "auth/sessions.hpp"
#include "auth/tokens.hpp"
#include "db/secret_box.hpp"
#include "db/tenant_store.hpp"
#include "http/server.hpp"
#include "mail/outbox_worker.hpp"
#include "messaging/graph_client.hpp"
#include "messaging/whatsapp_sender.hpp"
#include "releases/release_shelf.hpp"
#include "tenancy/provisioning.hpp"
#include "tenancy/routes.hpp"

namespace cvl::service::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCommand = "serve";

// The end test refuses trailing text that from_chars would leave unread: "80x" parses as 80 but
// stops before the x. An empty text or a number too large for an int comes back as an error code.
cvl::Result<int> parse_port(const std::string& text) {
  int port = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 0 || port > 65535) {
    return cvl::Error{"--port must be a number from 0 to 65535, not \"" + text + "\""};
  }
  return port;
}

// A folder that already exists is no error for create_directories. The is_directory test then
// confirms that the path can be used as a folder, and the system's reason is added to the message
// only when there is one.
cvl::Status make_data_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error)) {
    return cvl::Error{"cannot use " + folder.string() + " as the data folder" +
                      (error ? ": " + error.message() : std::string())};
  }
  return cvl::ok_status();
}

// Errors from the databases may run over several lines (libpq's do); the start-up error is one.
std::string one_line(std::string text) {
  // Each line break becomes a space and trailing spaces are then dropped, so "refused\nretry\n"
  // reads "refused retry".
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The web client is optional when nobody asked for it: the API alone is still of use.
cvl::Result<std::optional<http::WebRoot>> open_web_root(const ServeOptions& options) {
  // A folder named with --web-root must open or the start fails. The default folder may be
  // missing, and the empty optional then tells the dispatcher that there is no web client.
  if (options.web_root) {
    auto root = http::WebRoot::open(*options.web_root);
    if (!root) return root.error();
    return std::optional<http::WebRoot>(std::move(root).value());
  }
  auto root = http::WebRoot::open(default_web_root());
  if (!root) {
    std::fprintf(stderr, "corvandel-service: %s; serving the API only.\n", root.error().message.c_str());
    return std::optional<http::WebRoot>();
  }
  return std::optional<http::WebRoot>(std::move(root).value());
}

// Blocks SIGINT and SIGTERM in this thread and every thread started after it, so that they
// arrive only through wait_for_stop_signal().
sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

int wait_for_stop_signal(const sigset_t& signals) {
  int received = 0;
  // sigwait returns an error number instead of setting errno, so any result but 0 means no signal
  // was taken and the wait starts again.
  while (sigwait(&signals, &received) != 0) {
  }
  return received;
}

int serve(const ServeOptions& options) {
  // This comes before anything that may start a thread. A thread inherits the signal mask of its
  // creator, so one started earlier could still take SIGTERM with its default action and end the
  // process without the stop sequence below.
  const sigset_t stop_signals = block_stop_signals();
  if (auto made = make_data_folder(options.data_folder); !made) {
    std::fprintf(stderr, "corvandel-service serve: %s\n", made.error().message.c_str());
    return kExitFailure;
  }
  auto storage = open_storage({options.data_folder, options.postgres_url});  // open, and its pools kept, until the service stops
  if (!storage) {
    std::fprintf(stderr, "corvandel-service serve: %s\n", storage.error().message.c_str());
    return kExitFailure;
  }
  auto web_root = open_web_root(options);
  if (!web_root) {
    std::fprintf(stderr, "corvandel-service serve: %s\n", web_root.error().message.c_str());
    return kExitFailure;
  }

  // Access tokens are signed with the key in <data>/token.key (made, mode 0600, on the first start).
  const fs::path token_key_file = options.data_folder / "token.key";
  auto signer = auth::TokenSigner::from_key_file(token_key_file);
  if (!signer) {
    std::fprintf(stderr, "corvandel-service serve: cannot use the token key %s: %s\n",
                 token_key_file.string().c_str(), signer.error().message.c_str());
    return kExitFailure;
  }
  // WhatsApp secrets and queued reset mails are sealed with the key in <data>/secret.key, the one
  // PostgreSQL role passwords use (made, mode 0600, on the first start).
  const fs::path secret_key_file = options.data_folder / "secret.key";
  auto secrets = db::SodiumSecretBox::from_key_file(secret_key_file);
  if (!secrets) {
    std::fprintf(stderr, "corvandel-service serve: cannot use the secret key %s: %s\n",
                 secret_key_file.string().c_str(), one_line(secrets.error().message).c_str());
    return kExitFailure;
  }
  // Used twice further down: as the router's verifier and as the source of its own routes.
  auth::AuthService auth(**storage, **signer, **secrets);

  tenancy::Provisioner provisioner(**storage);  // runs registrations' provisioning jobs
  if (auto started = provisioner.start(); !started) {
    std::fprintf(stderr, "corvandel-service serve: cannot start provisioning: %s\n",
                 one_line(started.error().message).c_str());
    return kExitFailure;
  }

  // Stays empty without SMTP settings, and then no worker is started here and none is stopped at
  // the end.
  std::optional<mail::OutboxWorker> mail_outbox;  // sends queued mail while SMTP is configured
  if (options.smtp) {
    mail_outbox.emplace((*storage)->control(), mail::SmtpSender(*options.smtp), mail::OutboxPolicy{},
                        mail::OutboxHooks{}, secrets->get());
    mail_outbox->start();
    std::fprintf(stderr, "corvandel-service: sending queued mail through %s\n", options.smtp->url.c_str());
  }

  // Built only when --backup-dir is given. It gets the storage options as well as the open store.
  std::optional<DailyBackups> daily_backups;
  if (options.backup_folder) {
    daily_backups.emplace(**storage, StorageOptions{options.data_folder, options.postgres_url},
                          BackupSchedule{*options.backup_folder, options.backup_keep});
  }

  // Shared by the sender and by two sets of routes below, so it is declared before them and
  // outlives them.
  const messaging::GraphClient graph(options.whatsapp_graph_url);
  messaging::WhatsAppSender whatsapp(**storage, **secrets, graph, api::whatsapp_invoice_file);
  whatsapp.start();

  ExpiryAlertJob expiry_alerts(**storage);  // refreshes every tenant's expiry alerts once a day
  expiry_alerts.start();
  api::AlertScheduler alerts(**storage, domain::Clock::system());  // the daily alerts, once per tenant and day
  alerts.start();

  TenantIdempotencyStore idempotency(**storage);  // answers kept in each tenant's database
  // The router gets auth and idempotency as plain pointers, so both must live as long as it does.
  // The key for request hashes is derived from the token signer under its own label, which avoids
  // a third key file beside token.key and secret.key.
  http::Router router(http::RouterOptions{.verifier = &auth,
                                          .idempotency = &idempotency,
                                          .request_hash_key = (*signer)->derive_key("idemhash")});
  add_health_route(router);
  tenancy::add_tenancy_routes(router, **storage, provisioner);
  auth.add_routes(router);
  api::add_api_routes(router, **storage);
  api::add_whatsapp_settings_routes(router, **storage, **secrets, graph);
  api::add_notification_delivery_routes(
      router, **storage, {.email_configured = options.smtp.has_value(), .secrets = **secrets, .graph = graph});
  api::add_whatsapp_webhook_routes(router, **storage, **secrets, options.whatsapp_verify_token);
  http::Dispatcher dispatcher(router, std::move(*web_root), http::CorsPolicy(options.cors_origins),
                              http::standard_error_sink());
  // The handler mounted below captures this variable by reference. The server is declared after it
  // and so is destroyed before it, also when a start-up step fails and returns early.
  std::optional<releases::ReleaseShelf> shelf;
  if (options.releases) {
    auto opened = releases::ReleaseShelf::open(*options.releases);
    if (!opened) {
      std::fprintf(stderr, "corvandel-service serve: %s\n", opened.error().message.c_str());
      return kExitFailure;
    }
    shelf.emplace(std::move(opened).value());
    dispatcher.mount(std::string(releases::ReleaseShelf::kPrefix),
                     [&shelf](const http::Request& request) { return shelf->serve(request); });
  }

  auto server = http::HttpServer::start({.host = options.host, .port = options.port}, dispatcher);
  if (!server) {
    std::fprintf(stderr, "corvandel-service serve: %s\n", server.error().message.c_str());
    return kExitFailure;
  }
  // The URL comes from the server and not from the options, because with --port 0 the system picks
  // the port.
  std::printf("corvandel-service listening on %s\n", (*server)->url().c_str());
  // Standard output is fully buffered when it goes to a pipe or file, so without the flush a
  // program waiting for this line might not see it while the service runs.
  std::fflush(stdout);

  const int received = wait_for_stop_signal(stop_signals);
  // Only these two signals are in the waited set, so whatever is not SIGINT is SIGTERM.
  std::fprintf(stderr, "corvandel-service: %s received, stopping.\n", received == SIGINT ? "SIGINT" : "SIGTERM");
  (*server)->stop();
  // The workers stop once the server has. The storage they were built on is declared before them
  // and is released only after serve() returns.
  if (mail_outbox) mail_outbox->stop();
  whatsapp.stop();
  expiry_alerts.stop();
  alerts.stop();
  return kExitOk;
}

}  // namespace

// SQLite files under the data folder, or a PostgreSQL server whose tenants' role passwords are
// sealed with the key in <data>/secret.key (made, mode 0600, on the first start). The URL may
// hold a password, so no message repeats it.
cvl::Result<std::unique_ptr<db::TenantStore>> open_storage(const StorageOptions& options) {
  // Without a PostgreSQL URL no key is read here; serve() opens secret.key itself afterwards in
  // both cases.
  if (!options.postgres_url) {
    auto store = db::open_sqlite_store(db::SqliteStorage{options.data_folder, {}});
    if (!store) return cvl::Error{"cannot open the SQLite storage in " + options.data_folder.string() + ": " +
                                  one_line(store.error().message)};
    return store;
  }
  const fs::path key_file = options.data_folder / "secret.key";
  auto secrets = db::SodiumSecretBox::from_key_file(key_file);
  if (!secrets) return cvl::Error{"cannot use the secret key " + key_file.string() + ": " +
                                  one_line(secrets.error().message)};
  db::PostgresStorage storage;
  storage.server_url = *options.postgres_url;
  // The secret box becomes a shared pointer, so the store can keep it after this function returns.
  // serve() later opens a second box from the same file for its own use.
  auto store = db::open_postgres_store(storage,
                                       std::shared_ptr<const db::SecretBox>(std::move(secrets).value()));
  if (!store) return cvl::Error{"cannot open the PostgreSQL storage: " + one_line(store.error().message)};
  return store;
}

namespace {

// The Graph API is reached over https only; plain http is allowed to this machine's loopback,
// where tests run their fake.
cvl::Result<std::string> whatsapp_graph_url(const std::optional<std::string>& given) {
  std::string url = given.value_or(std::string(messaging::kDefaultGraphBaseUrl));
  while (!url.empty() && url.back() == '/') url.pop_back();
  const bool loopback = url.starts_with("http://127.0.0.1:") || url.starts_with("http://localhost:") ||
                        url.starts_with("http://[::1]:");
  if (!url.starts_with("https://") && !loopback) {
    return cvl::Error{"--whatsapp-graph-url must be an https:// address"};
  }
  // A "?" or "#" would turn any path appended later into part of a query or fragment, and blanks
  // or line breaks do not belong in a URL.
  if (url.find_first_of(" \t\r\n?#") != std::string::npos) return cvl::Error{"--whatsapp-graph-url must be a plain address"};
  return url;
}

}  // namespace

cvl::Result<ServeOptions> serve_options(const ParsedOptions& parsed) {
  ServeOptions options;
  // "data" and "port" are read without a test for presence because serve_command() marks both as
  // required. Calling this with options parsed from another table would break that assumption.
  options.data_folder = *parsed.value("data");
  CVL_TRY(port, parse_port(*parsed.value("port")));
  options.port = port;
  if (auto host = parsed.value("host")) options.host = *host;
  if (auto root = parsed.value("web-root")) options.web_root = fs::path(*root);
  options.postgres_url = parsed.value("postgres");
  for (const auto& origin : parsed.values("cors-origin")) {
    // Origins are stored in normalised form, and the first one that cannot be normalised ends the
    // parsing with its reason.
    auto normalised = http::normalise_origin(origin);
    if (!normalised) return cvl::Error{"--cors-origin: " + normalised.error().message};
    options.cors_origins.push_back(std::move(normalised).value());
  }
  // The password comes from the environment and has no option of its own, since command lines can
  // be seen in the process list.
  CVL_TRY(smtp, mail::smtp_settings({parsed.value("smtp-url"), parsed.value("smtp-from"), parsed.value("smtp-user"),
                                   mail::smtp_password_from_environment()}));
  options.smtp = std::move(smtp);
  CVL_TRY(graph_url, whatsapp_graph_url(parsed.value("whatsapp-graph-url")));
  options.whatsapp_graph_url = std::move(graph_url);
  if (auto folder = parsed.value("backup-dir")) options.backup_folder = fs::path(*folder);
  // from_chars writes straight into options.backup_keep, so the default stays only when the option
  // is absent. A value that fails the tests may already have been written, but the function then
  // returns an error and the options are dropped. "7d" fails because the d is left unread, "0"
  // because of the range.
  if (auto keep = parsed.value("backup-keep")) {
    const auto [end, error] = std::from_chars(keep->data(), keep->data() + keep->size(), options.backup_keep);
    if (error != std::errc() || end != keep->data() + keep->size() || options.backup_keep < 1 || options.backup_keep > 3650) {
      return cvl::Error{"--backup-keep must be a number from 1 to 3650, not \"" + *keep + "\""};
    }
    // A count without a folder would have no effect, so it is refused instead of being ignored.
    // The folder is read above, which makes the order of the two options on the command line
    // irrelevant.
    if (!options.backup_folder) return cvl::Error{"--backup-keep goes with --backup-dir"};
  }
  if (auto releases = parsed.value("releases")) options.releases = fs::path(*releases);
  // The webhook's verify token is a secret: read from the environment, never from the command line.
  if (const char* token = std::getenv("CVL_WHATSAPP_VERIFY_TOKEN"); token != nullptr && *token != '\0') {
    // A variable set to an empty text counts as not set, so the option stays without a value.
    options.whatsapp_verify_token = std::string(token);
  }
  return options;
}

// The first parent_path drops the program's name and the next two climb two folders:
// /srv/cvl/service/build/corvandel-service gives /srv/cvl/frontend/dist. Moving the binary to
// another depth changes the result. When the link cannot be read, the path is relative to the
// working directory.
fs::path default_web_root() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return fs::path("frontend") / "dist";
  return program.parent_path().parent_path().parent_path() / "frontend" / "dist";
}

// The two flags ending each row say whether the option is required and whether it may be repeated.
// serve_options() looks the options up by these names, so a name changed here must change there
// too.
CommandSpec serve_command() {
  return {std::string_view(kCommand),
          "serve the Service API under /api/v1 and the web client at /",
          {
              {"data", "DIR", "the service's data folder (created when missing)", true, false},
              {"port", "N", "the port to listen on (0: any free port)", true, false},
              {"host", "ADDRESS", "the address to listen on (default 127.0.0.1)", false, false},
              {"web-root", "DIR", "the web client's browser build (default frontend/dist)", false, false},
              {"postgres", "URL", "keep data in PostgreSQL instead of SQLite files (the data folder keeps the secret key)", false, false},
              {"cors-origin", "ORIGIN", "a web origin allowed to call the API (repeatable)", false, true},
              {"smtp-url", "URL", "send queued mail through smtp://host:port (STARTTLS) or smtps://host:port", false, false},
              {"smtp-from", "ADDRESS", "the sender address of that mail", false, false},
              {"smtp-user", "NAME", "the SMTP user; the password is read from CVL_SMTP_PASSWORD", false, false},
              {"whatsapp-graph-url", "URL", "the WhatsApp Graph API (default https://graph.facebook.com/v21.0)", false, false},
              {"backup-dir", "DIR", "back up every workspace there once a day", false, false},
              {"backup-keep", "N", "daily backups kept per workspace (default 7)", false, false},
              {"releases", "DIR", "serve desktop updates from this folder under /desktop (one release.json per target and arch)", false, false},
          },
          [](const ParsedOptions& parsed) {
            // Bad options are answered as a usage error, whereas failures inside serve() have
            // printed their own message and come back as an exit code.
            auto options = serve_options(parsed);
            if (!options) return usage_error(kCommand, options.error().message);
            return serve(*options);
          }};
}

}  // namespace cvl::service::app
