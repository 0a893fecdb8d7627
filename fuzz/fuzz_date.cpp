// ISO dates from query strings and bodies: never a crash; an accepted date prints back as typed,
// and the day before it is a valid date too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "domain/calendar_date.hpp"

using namespace cvl::service::domain;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto date = parse_iso_date(text);
  if (!date) return 0;
  if (format_iso_date(*date) != text) std::abort();
  const auto before = day_before(text);
  if (before ? !parse_iso_date(*before) : text != "0001-01-01") std::abort();
  (void)format_date(text);
  return 0;
}
