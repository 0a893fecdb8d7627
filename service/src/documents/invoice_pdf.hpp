// The official PDF of a sales invoice: an A4 tax invoice with the content of the printed A4
// bill — seller and buyer blocks, the line table (continued on further pages under a repeated
// header), the GST summary by rate, totals with round-off, the amount in words, bank details,
// terms and the signature block — and "{document no.} · Page n of N" at the foot of each page.
#pragma once

#include <string>

#include "documents/invoice_document.hpp"
#include "cvl/result.hpp"

namespace cvl::service::documents {

// The PDF's bytes, or what went wrong (an amount out of range, a drawing failure).
cvl::Result<std::string> render_invoice_pdf(const InvoiceDocument& invoice);

}  // namespace cvl::service::documents
