// GSTR-1 as the file the GST portal's offline tool imports: gstin, fp (MMYYYY), b2b by buyer
// GSTIN, b2cl by place of supply, b2cs, cdnr by buyer GSTIN, cdnur, hsn (hsn_b2b and hsn_b2c from
// May 2025, else data) and doc_issue; dates dd-mm-yyyy, amounts as numbers with two decimals.
// The figures are those of gstr1.hpp, so the file and the screen cannot disagree.
#pragma once

#include <string>

#include "gst/gstr1.hpp"

namespace cvl::service::gst {

// The file's JSON text for the company's GSTIN (empty when the profile has none).
std::string gstr1_portal_file(const Gstr1& figures, const std::string& gstin);

}  // namespace cvl::service::gst
