// The WhatsApp sender: delivers the QUEUED invoice messages of every active tenant on one
// background thread, oldest first, through the Graph API.
//
// Each message is claimed before anything is sent: one UPDATE guarded by its version and status
// moves it QUEUED → SENDING, counts the attempt and leases it (next_attempt_at = now + lease),
// so of two service processes only one sends it. Then the tenant's settings are read (sending
// must still be live), the invoice PDF is rendered, uploaded to {phone number id}/media, and the
// template message sent to {phone number id}/messages with the document as its header and the
// body parameters customer, invoice number, amount and company. Outcomes:
// - WhatsApp accepted the message: ACCEPTED with WhatsApp's message id (receipts move it on).
// - A definite refusal (4xx), setup no longer live, no recipient, the invoice no longer POSTED
//   or no PDF: FAILED with the reason.
// - Nothing reached WhatsApp (no connection, 408/429/5xx; an upload without an answer, which
//   sends nothing to the customer): back to QUEUED, next attempt after first_retry_delay,
//   doubling up to longest_retry_delay; FAILED after max_attempts.
// - The message request went out and no answer came: UNCERTAIN. It is never retried by
//   itself: the customer may have it; a person decides to resend.
// - A SENDING message whose lease ran out (its process died mid-send) becomes UNCERTAIN too.
// The access token is opened only for the request and never logged or recorded.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "db/db.hpp"
#include "db/secret_box.hpp"
#include "db/tenant_store.hpp"
#include "cvl/result.hpp"
#include "messaging/graph_client.hpp"

namespace cvl::service::messaging {

// What the message carries about its invoice.
struct InvoiceFile {
  bool posted = false;        // false: cancelled (or otherwise no longer posted) meanwhile
  std::string file_name;      // "INV-HO-26-27-000042.pdf"
  std::string bytes;          // the PDF
  std::string document_no;
  std::string customer_name;
  std::string amount;         // as printed: "₹1,234.00"
  std::string company;        // the seller's name
};

// Renders the invoice `invoice_id` of `tenant` as the user who asked for the message may see it.
using RenderInvoice =
    std::function<cvl::Result<InvoiceFile>(db::Db& tenant, const std::string& invoice_id, const std::string& user_id)>;

struct SenderPolicy {
  int max_attempts = 6;
  std::chrono::seconds first_retry_delay{60};
  std::chrono::seconds longest_retry_delay{1800};
  std::chrono::seconds claim_lease{300};  // longer than the two requests may take together
  std::chrono::milliseconds poll_interval{5000};
};

class WhatsAppSender {
 public:
  WhatsAppSender(db::TenantStore& store, const db::SecretBox& secrets, GraphClient graph, RenderInvoice render,
                 SenderPolicy policy = {});
  WhatsAppSender(const WhatsAppSender&) = delete;
  WhatsAppSender& operator=(const WhatsAppSender&) = delete;
  ~WhatsAppSender();

  void start();
  // Joins the thread after the transfer in progress, if any, ends.
  void stop();

  // Sends what is due now in every active tenant, on the calling thread; gives how many messages
  // were attempted.
  cvl::Result<int> send_due();
  // The same for one tenant's database.
  cvl::Result<int> send_due(db::Db& tenant);

 private:
  enum class Step { NoneDue, Attempted, TakenElsewhere };
  void loop();
  cvl::Result<Step> attempt_next(db::Db& tenant);

  db::TenantStore& store_;
  const db::SecretBox& secrets_;
  GraphClient graph_;
  RenderInvoice render_;
  SenderPolicy policy_;
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace cvl::service::messaging
