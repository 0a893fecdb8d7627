/*
 * Turns the SMTP options into checked settings and delivers single messages with them over
 * libcurl. smtp_settings() accepts or rejects the configuration as a whole and works out from the
 * URL whether STARTTLS is demanded; SmtpSender keeps that result and send() reads it. Each send()
 * uses a curl handle of its own, so no connection or transfer state passes from one mail to the
 * next. During the transfer libcurl pulls the text through read_message and polls check_cancel; a
 * failure becomes one error text in failure_text.
 */
#include "mail/smtp_sender.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace cvl::service::mail {

namespace {

constexpr long kConnectTimeoutSeconds = 30;
// Limits the whole transfer, connecting included. A mail's claim lease has to stay longer than
// this, as OutboxPolicy's default of 600 seconds does, or a second process could claim a mail
// still being sent.
constexpr long kTransferTimeoutSeconds = 120;

// libcurl's global set-up is not thread-safe: it runs once, before the first sender exists.
void initialise_curl_once() {
  // The initialiser of a local static runs at the first call only, and C++ makes concurrent
  // callers wait until it is done.
  static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialised;
}

// These deleters let unique_ptr release the libcurl objects on every return path, early errors
// included.
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Gives nullopt both for a part the URL lacks and for a failed lookup. The text is copied so that
// curl's own string can be freed here.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "[::1]" || host == "::1" || host.starts_with("127.");
}

struct CheckedUrl {
  bool implicit_tls = false;
  bool loopback = false;
};

cvl::Result<CheckedUrl> check_url(const std::string& text) {
  constexpr std::string_view kForm = "--smtp-url must look like smtp://host:port or smtps://host:port";
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return cvl::Error{"cannot parse --smtp-url: out of memory"};
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return cvl::Error{std::string(kForm)};
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || (*scheme != "smtp" && *scheme != "smtps") || !host || host->empty()) {
    return cvl::Error{std::string(kForm)};
  }
  if (url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD)) {
    return cvl::Error{"--smtp-url must not hold credentials: give --smtp-user and put the password in " +
                      std::string(kSmtpPasswordVariable)};
  }
  const auto path = url_part(url.get(), CURLUPART_PATH);
  if ((path && *path != "/" && !path->empty()) || url_part(url.get(), CURLUPART_QUERY) ||
      url_part(url.get(), CURLUPART_FRAGMENT)) {
    return cvl::Error{std::string(kForm)};
  }
  return CheckedUrl{*scheme == "smtps", is_loopback_host(*host)};
}

// libcurl calls this for each piece of the message, and a return of 0 means its end. The view
// behind `user` shrinks from the front: with 20000 bytes left and room for 16384, successive calls
// give 16384, 3616 and then 0.
std::size_t read_message(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* rest = static_cast<std::string_view*>(user);
  const std::size_t length = std::min(size * count, rest->size());
  std::memcpy(buffer, rest->data(), length);
  rest->remove_prefix(length);
  return length;
}

// A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which failure_text words
// differently from a real failure. A null flag means the caller cannot cancel.
int check_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel != nullptr && cancel->load() ? 1 : 0;
}

// Needs the handle still open, because the reply code is read from it. A code of 0 means no reply
// arrived and is left out; a refused recipient may end in "the server answered 550".
std::string failure_text(CURL* easy, CURLcode code, const char* detail) {
  if (code == CURLE_ABORTED_BY_CALLBACK) return "SMTP delivery abandoned: the service is stopping";
  std::string text = std::string("SMTP delivery failed: ") + curl_easy_strerror(code);
  if (detail[0] != '\0') text += " (" + std::string(detail) + ")";
  long reply = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK && reply != 0) {
    text += "; the server answered " + std::to_string(reply);
  }
  return text;
}

}  // namespace

std::optional<std::string> smtp_password_from_environment() {
  const char* password = std::getenv(kSmtpPasswordVariable);
  if (password == nullptr || *password == '\0') return std::nullopt;
  return std::string(password);
}

cvl::Result<std::optional<SmtpSettings>> smtp_settings(SmtpOptions options) {
  if (!options.url) {
    // A password alone is no error here: without a URL it is simply not used.
    if (options.from || options.user) return cvl::Error{"--smtp-from and --smtp-user need --smtp-url"};
    return std::optional<SmtpSettings>();
  }
  CVL_TRY(checked, check_url(*options.url));
  if (!options.from) return cvl::Error{"--smtp-url needs --smtp-from"};
  if (!is_mail_address(*options.from)) {
    return cvl::Error{"--smtp-from must be a mail address such as billing@example.com"};
  }
  if (options.user && !options.password) {
    return cvl::Error{"--smtp-user needs the password in the environment variable " +
                      std::string(kSmtpPasswordVariable)};
  }
  if (!options.user && options.password) {
    return cvl::Error{std::string(kSmtpPasswordVariable) + " is set but --smtp-user is not"};
  }
  return std::optional<SmtpSettings>(SmtpSettings{std::move(*options.url), std::move(*options.from),
                                                  std::move(options.user), std::move(options.password),
                                                  !checked.implicit_tls && !checked.loopback});
}

SmtpSender::SmtpSender(SmtpSettings settings) : settings_(std::move(settings)) { initialise_curl_once(); }

cvl::Status SmtpSender::send(const MailMessage& mail, const std::atomic<bool>* cancel) const {
  if (!is_mail_address(mail.recipient)) return cvl::Error{"the recipient is not a valid mail address"};
  // Works on a copy because the configured sender replaces whatever `from` the caller filled in.
  MailMessage outgoing = mail;
  outgoing.from = settings_.from;
  const std::string message = build_message(outgoing, std::chrono::system_clock::now());
  // read_message consumes this view during the transfer, so `message` must stay alive and
  // unchanged until curl_easy_perform returns.
  std::string_view unsent = message;

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return cvl::Error{"SMTP delivery failed: cannot start libcurl"};
  // libcurl keeps a pointer to this list and does not copy it, so the list has to outlive the
  // transfer.
  std::unique_ptr<curl_slist, ListDeleter> recipients(curl_slist_append(nullptr, ("<" + mail.recipient + ">").c_str()));
  if (!recipients) return cvl::Error{"SMTP delivery failed: out of memory"};
  char detail[CURL_ERROR_SIZE] = {};
  const std::string envelope_from = "<" + settings_.from + ">";

  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  curl_easy_setopt(handle, CURLOPT_USE_SSL, settings_.require_tls ? CURLUSESSL_ALL : CURLUSESSL_TRY);
  if (settings_.user && settings_.password) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, settings_.user->c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, settings_.password->c_str());
  }
  curl_easy_setopt(handle, CURLOPT_MAIL_FROM, envelope_from.c_str());
  curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, read_message);
  curl_easy_setopt(handle, CURLOPT_READDATA, &unsent);
  curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  // Progress calls are off by default; without this line check_cancel would not run and `cancel`
  // would have no effect.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, check_cancel);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, cancel);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) return cvl::Error{failure_text(handle, code, detail)};
  return cvl::ok_status();
}

}  // namespace cvl::service::mail
