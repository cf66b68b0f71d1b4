#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/json_value.h"

namespace docx::json {
namespace {

TEST(JsonWriter, RecordsKeepWrittenKeyOrderAndNumberForms) {
  JsonWriter w;
  w.begin_object();
  w.key("text").string("Hola \"mundo\"\n");
  w.key("run_count").integer(3);
  w.key("font_size").number(11);
  w.key("line_spacing").optional_number(std::nullopt);
  w.key("bad").number(std::numeric_limits<double>::quiet_NaN());
  w.key("runs").begin_array();
  w.begin_object().end_object();
  w.begin_array().end_array();
  w.boolean(false);
  w.end_array();
  w.key("raw").raw("[1,2]");
  w.end_object();
  EXPECT_EQ(w.str(),
            R"({"text":"Hola \"mundo\"\n","run_count":3,"font_size":11.0,"line_spacing":null,)"
            R"("bad":null,"runs":[{},[],false],"raw":[1,2]})");
}

TEST(JsonWriter, AppendedLiteralsMatchQuote) {
  std::string every_byte = "plain ";
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  every_byte += "\"\\ tail";
  for (const std::string_view text : {std::string_view(), std::string_view("a\nb"), std::string_view(every_byte)}) {
    std::string out = "x:";
    append_quoted(out, text);
    EXPECT_EQ(out, "x:" + quote(text));
    JsonWriter w;
    w.string(text);
    EXPECT_EQ(w.str(), quote(text));
  }
}

TEST(JsonValue, GenericObjectsSortKeysByByte) {
  JsonValue v = JsonValue::object();
  v.set("text", JsonValue::of_string("x"));
  v.set("Z", JsonValue::of_int(-1));
  v.set("bounds", JsonValue());
  v.set("alt", JsonValue::of_float(2));
  v.set("á", JsonValue::of_bool(true));
  v.set("a_b", JsonValue::array().push(JsonValue::of_uint(7)));
  v.set("text", JsonValue::of_string("y"));  // replaces
  EXPECT_EQ(v.dump(), R"({"Z":-1,"a_b":[7],"alt":2.0,"bounds":null,"text":"y","á":true})");
}

}  // namespace
}  // namespace docx::json
