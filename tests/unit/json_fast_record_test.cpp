#include <gtest/gtest.h>

#include <string>

#include "json/fast_record.h"
#include "record_shapes.h"

namespace valdrune::json {
namespace {

using namespace std::string_literals;
using testing::ShapeDocument;
using testing::shapes::document_spec;

// The text, once with the spare room after it that the fast reader reads ahead into, once without, and once
// with room that still holds closing brackets and commas.
std::string with_room(const std::string& text) {
  std::string roomy;
  roomy.reserve(text.size() + 64);
  roomy = text;
  return roomy;
}

std::string small(const std::string& text) {
  std::string tight(text);
  tight.shrink_to_fit();
  return tight;
}

std::string with_stale_room(const std::string& text) {
  std::string stale = text + std::string(80, '}') + ",]";
  stale.resize(text.size());
  return stale;
}

// Whatever the fast way does with a text, the result is the one-pass reader's, messages included; and when
// it takes a text, the record is the one that reader builds.
void expect_same_as_one_pass(const std::string& text, bool taken) {
  for (const std::string& copy : {with_room(text), small(text), with_stale_room(text)}) {
    ShapeDocument fast;
    bool took = read_fast<document_spec>(copy, fast);
    EXPECT_EQ(took, taken) << text;
    auto one_pass = parse_record(copy, document_spec);
    auto either = parse_record_fast<document_spec>(copy);
    if (took) {
      ASSERT_TRUE(one_pass) << text << "\n" << one_pass.error();
      EXPECT_EQ(fast, *one_pass) << text;
    }
    ASSERT_EQ(either.has_value(), one_pass.has_value()) << text;
    if (either) {
      EXPECT_EQ(*either, *one_pass) << text;
    } else {
      EXPECT_EQ(either.error(), one_pass.error()) << text;
    }
  }
}

const std::string head = R"({"ok":true,"version":"v1",)";

TEST(JsonFastRecord, TakesTheWrittenFormsAndBuildsTheSameRecord) {
  for (
      const std::string& text : std::initializer_list<std::string>{
          head + R"("files":[]})",
          head +
              R"("count":3,"base":"https://x/","files":[{"path":"a/b.bin","size":1,"digest":"ab"}],)"
              R"("entries":{"a/b.bin":{"size":1,"mtime":-5,"digest":"AB"},"c":{"size":0,"mtime":0,"digest":""}}})",
          // White space of every kind around every token, and keys in another order.
          " \t\r\n{ \"files\" :\n[ { \"digest\" : \"d\" , \"size\" :\t2 , \"path\" : \"p\" } ] ,\r\n"
          " \"version\" : \"v\" , \"ok\" : false , \"base\" : null }\n\t ",
          // Escapes and characters beyond ASCII, in keys and strings; structural characters inside strings.
          head +
              R"("files":[{"path":"\"a\\b\/\u00e4\ud83d\ude00\n","size":1,"digest":"ä,:{}[]"}],)"
              R"("entries":{"\u00e4 b":{"size":1,"mtime":1,"digest":"x"},"ö":{"size":2,"mtime":2,"digest":"y"}}})",
          R"({"o\u006b":true,"version":"v","files":[]})",
          // The limits of the integer fields; -0 is the unsigned zero; a float field takes its written
          // digits.
          head + R"("count":18446744073709551615,"files":[{"path":"p","size":-0,"digest":"d","scale":0.1}],)"
                 R"("entries":{"e":{"size":0,"mtime":-9223372036854775808,"digest":""}}})",
          // A path given twice in the map keeps the later entry, also when it is out of order.
          head +
              R"("files":[],"entries":{"b":{"size":1,"mtime":1,"digest":"x"},"a":{"size":2,"mtime":2,"digest":"y"},)"
              R"("b":{"size":3,"mtime":3,"digest":"z"}}})",
          // A key written with an escape is the same key: the later of the two entries stays.
          head + R"("files":[],"entries":{"a":{"size":1,"mtime":1,"digest":"x"},)"
                 R"("\u0061":{"size":2,"mtime":2,"digest":"y"}}})",
          // Integers on both sides of 18 digits, where the scanner's quick way ends.
          head + R"("count":999999999999999999,)"
                 R"("files":[{"path":"p","size":1000000000000000000,"digest":"d"}],)"
                 R"("entries":{"a":{"size":0,"mtime":-999999999999999999,"digest":""},)"
                 R"("b":{"size":9,"mtime":-1000000000000000000,"digest":""},)"
                 R"("c":{"size":1,"mtime":9223372036854775807,"digest":""}}})",
          // Strings that end in an escaped backslash or quotation mark, a string that looks like a key.
          head + R"("base":"a\\","files":[{"path":"\"","size":1,"digest":"\":"}]})",
      })
    expect_same_as_one_pass(text, true);
}

TEST(JsonFastRecord, LeavesEverythingElseToTheOnePassReader) {
  const std::string file = R"({"path":"p","size":1,"digest":"d"})";
  for (const std::string& text : std::initializer_list<std::string>{
           // Read by the one-pass reader: an unknown key, records as arrays.
           head + R"("files":[],"extra":{"deep":[1,{"x":null}]}})",
           head + R"("files":[["p",1,"d"]]})",
           R"([true,"v",1,null,[]])",
           // Faults of the record: a key twice, a required key absent, a value of the wrong type.
           head + R"("files":[],"ok":true})",
           head + R"("files":[{"path":"p","size":1}]})",
           R"({"ok":true,"files":[]})",
           head + R"("files":{}})",
           head + R"("files":[1]})",
           head + R"("files":[],"entries":[]})",
           head + R"("files":[],"count":null})",
           head + R"("files":[],"base":1})",
           head + R"("files":[],"count":{}})",
           head + R"("files":[{"path":"p","size":-1,"digest":"d"}]})",
           head + R"("files":[{"path":"p","size":1.0,"digest":"d"}]})",
           head + R"("files":[{"path":"p","size":1e2,"digest":"d"}]})",
           head + R"("files":[{"path":"p","size":18446744073709551616,"digest":"d"}]})",
           head + R"("files":[{"path":"p","size":1,"digest":"d","scale":1e39}]})",
           // Faults of the text.
           "",
           " ",
           "{",
           "}",
           "[",
           "null",
           head + R"("files":[])",
           head + R"("files":[]}})",
           head + R"("files":[]} x)",
           head + R"("files":[]}{})",
           head + R"("files":[]},)",
           head + R"("files":[],})",
           head + R"("files":[,]})",
           head + R"("files":[)" + file + ",]}",
           head + R"("files" [] })",
           head + R"("files"::[]})",
           head + R"("files":[] "count":1})",
           head + R"("files":[)" + file + file + "]}",
           R"({,"ok":true,"version":"v","files":[]})",
           head + R"("files":[],"count":01})",
           head + R"("files":[],"count":1x})",
           head + R"("files":[],"count":+1})",
           head + R"("files":[],"count":-})",
           head + R"("files":[],"count":1.})",
           head + R"("files":[],"count":.5})",
           R"({"ok":tru,"version":"v","files":[]})",
           R"({"ok":truex,"version":"v","files":[]})",
           R"({"ok":true,"version":"v","files":[],"base":nul})",
           head + R"("files":[],"base":"\ud800"})",
           head + R"("files":[],"base":"\udc00x"})",
           head + R"("files":[],"base":"\x"})",
           head + R"("files":[],"base":"\u12"})",
           head + "\"files\":[],\"base\":\"a\x01\"}",
           head + "\"files\":[],\"base\":\"\xC3\"}",
           head + "\"files\":[],\"base\":\"\xED\xA0\x80\"}",
           head + "\"files\":[],\"base\":\"\xF4\x90\x80\x80\"}",
           head + "\"files\":[],\"base\":\"a\"\x00}"s,
           head + "\"files\":[]\f}",
           head + "\"files\":[]}\x00"s,
           head + "\"files\":[],\"base\":\"unclosed}",
           head + R"("files":[],"entries":{1:{}}})",
           head + R"("files":[],"entries":{"e":{"size":1,"mtime":9223372036854775808,"digest":""}}})",
           head + R"("files":[],"entries":{"e":null}})",
           // A colon after a string value: simdjson skips a string that it did not read as a key when a colon
           // follows it, and everything after that up to the next closing bracket.
           R"({"ok":true,"version":"v":},"files":[]})",
           R"({"ok":true,"version":"v" : junk ],"files":[]})",
           R"({"ok":true,"version":"v":"ok":false},"files":[]})",
           head + R"("files":[{"path":"p":"size":9},"size":1,"digest":"d"}]})",
           head + R"("files":[],"entries":{"e":{"size":1,"mtime":1,"digest":"x":}}}})",
           // What simdjson skips without a look, inside an unknown key: faults, and nesting past the limit.
           head + R"("files":[],"extra":[1 2]})",
           head + R"("files":[],"extra":{"a" 1}})",
           head + R"("files":[],"extra":[}})",
           head + R"("files":[],"extra":)" + std::string(200, '[') + std::string(200, ']') + "}",
           // Bytes outside the tokens: a byte order mark, NUL, a character beyond ASCII.
           "\xEF\xBB\xBF" + head + R"("files":[]})",
           head + "\"files\":\x00[]}"s,
           head + "\"files\":[]\xC3\xA4}",
           // Numbers that the scanner's quick way must hand on, or refuse.
           head + R"("files":[],"count":-00})",
           head + R"("files":[],"count":0e})",
           head + R"("files":[],"count":1E+})",
           head + R"("files":[],"entries":{"e":{"size":1,"mtime":-9223372036854775809,"digest":""}}})",
           head + R"("files":[],"entries":{"e":{"size":1,"mtime":18446744073709551615,"digest":""}}})",
       })
    expect_same_as_one_pass(text, false);
}

}  // namespace
}  // namespace valdrune::json
