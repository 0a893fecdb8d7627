# Turns service/demo/catalogue.json into a C++ source that defines demo_catalogue_json() (run at
# build time: cmake -DCATALOGUE=… -DOUTPUT=… -P embed_catalogue.cmake). The text is split into
# raw-string pieces of at most 16000 bytes, which every compiler accepts without a length warning,
# and joined once at run time.
cmake_minimum_required(VERSION 3.25)

file(READ ${CATALOGUE} json)
if(json MATCHES "\\)cvl_json\"")
  message(FATAL_ERROR "${CATALOGUE} contains the embedding delimiter")
endif()

string(LENGTH "${json}" length)
set(pieces "")
set(start 0)
while(start LESS length)
  string(SUBSTRING "${json}" ${start} 16000 piece)
  string(APPEND pieces "    R\"cvl_json(${piece})cvl_json\",\n")
  math(EXPR start "${start} + 16000")
endwhile()

file(WRITE ${OUTPUT} "// Generated from service/demo/catalogue.json by embed_catalogue.cmake; do not edit.
#include \"app/demo_catalogue.hpp\"

#include <string>

namespace cvl::service::app {
namespace {

constexpr std::string_view kPieces[] = {
${pieces}};

}  // namespace

std::string_view demo_catalogue_json() {
  static const std::string joined = [] {
    std::string text;
    for (std::string_view piece : kPieces) text += piece;
    return text;
  }();
  return joined;
}

}  // namespace cvl::service::app
")
