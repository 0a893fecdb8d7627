/*
 * Builds the same values twice, once through the streaming JsonWriter and once as a Json tree, and
 * demands identical text from both. The tree's text is taken from the body of Response::json, so
 * the writer is held to what the service's tree-built answers look like. One test compares the
 * escaping of single strings, the other the placing of commas, keys and brackets in nested values.
 */
#include "http/json_writer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "http/message.hpp"

namespace cvl::service::http {
namespace {

// The status plays no part here; only the body is compared.
std::string dumped(const Json& value) { return Response::json(200, value).body; }

TEST(JsonWriter, TextReadsAsTheTreeWritesIt) {
  // The NUL is appended as a string of its own because a literal converted to std::string would
  // stop at it.
  const std::string cases[] = {"",
                               "plain text 0-9 ~!@#$%^&*()",
                               "a \"quoted\" word",
                               "back\\slash and </script>",
                               "tab\tnew line\ncarriage\rbell\x07 nul" + std::string(1, '\0'),
                               "Dolo 650 \xe2\x80\x94 \xe0\xa4\xa6\xe0\xa4\xb5\xe0\xa4\xbe",
                               "cut \xe2\x80 short and a stray \xff byte",
                               "\x7f delete"};
  for (const std::string& text : cases) {
    JsonWriter out;
    out.text(text);
    EXPECT_EQ(std::move(out).take(), dumped(Json(text))) << text;
  }
}

TEST(JsonWriter, NestedMembersAndArraysAreSeparatedAsTheTreeSeparatesThem) {
  const std::optional<std::string> none;
  JsonWriter out;
  out.begin_object()
      .field("a", "1.00")
      .null_field("b")
      .key("c")
      .begin_array()
      .begin_object()
      .field("x", true)
      .field("y", std::optional<std::string>("set"))
      .end_object()
      .begin_object()
      .field("x", false)
      .field("y", none)
      .end_object()
      .end_array()
      .key("d")
      .begin_array()
      .end_array()
      .key("e")
      .begin_object()
      .end_object()
      .field("f", std::string("last"))
      .end_object();
  // Empty containers need Json::array() and Json::object(), since bare braces would not say which
  // is meant. Keys run from a to f in both versions, so sorting them changes nothing.
  const Json tree = {{"a", "1.00"},
                     {"b", nullptr},
                     {"c", {{{"x", true}, {"y", "set"}}, {{"x", false}, {"y", nullptr}}}},
                     {"d", Json::array()},
                     {"e", Json::object()},
                     {"f", "last"}};
  EXPECT_EQ(std::move(out).take(), dumped(tree));
}

}  // namespace
}  // namespace cvl::service::http
