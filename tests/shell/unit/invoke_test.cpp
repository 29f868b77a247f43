/*
 * Checks how a command call reads its arguments and how it answers. Arguments are read through
 * typed readers, as required or optional values, and the exact error texts are compared. The
 * answer tests cover one responder that must receive exactly one answer, whether the call is
 * answered, moved first or dropped. Recorder keeps each answer, so the tests can count them.
 */
#include <gtest/gtest.h>

#include "shell/invoke.h"

namespace {

// Keeps answers in arrival order, so an unwanted second answer would show up as an extra entry.
struct Recorder : shell::Responder {
  std::vector<std::expected<nlohmann::json, std::string>> answers;
  void answer(std::expected<nlohmann::json, std::string> result) override {
    answers.push_back(std::move(result));
  }
};

// Builds a save_client_settings call coming from the main window at the app's local address, with
// an optional byte payload.
shell::Invoke make(nlohmann::json args, std::shared_ptr<Recorder> recorder,
                   std::optional<std::vector<std::uint8_t>> bytes = std::nullopt) {
  return shell::Invoke("save_client_settings", std::move(args), std::move(bytes),
                       {"main", "main", "app://localhost/"}, shell::AppHandle(), std::move(recorder));
}

// Each error names the key and the command, then the reason: a missing key, a bytes payload where
// a JSON value was expected, or the reader's own message. A null value is handed to the reader
// rather than counted as missing.
TEST(InvokeArgs, ErrorTextsNameKeyCommandAndReason) {
  struct Case {
    const char* name;
    nlohmann::json args;
    bool bytes;
    std::string error;
  };
  const std::vector<Case> cases{
      {"missing", nlohmann::json::object(), false,
       "invalid args `settings` for command `save_client_settings`: command save_client_settings missing "
       "required "
       "key settings"},
      {"bytes payload", nlohmann::json::object(), true,
       "invalid args `settings` for command `save_client_settings`: command save_client_settings expected a "
       "value "
       "for key settings but the IPC call used a bytes payload"},
      {"reader error",
       {{"settings", 5}},
       false,
       "invalid args `settings` for command `save_client_settings`: invalid type: integer `5`, expected a "
       "string"},
      {"null goes to the reader",
       {{"settings", nullptr}},
       false,
       "invalid args `settings` for command `save_client_settings`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto invoke = make(c.args, std::make_shared<Recorder>(),
                       c.bytes ? std::optional<std::vector<std::uint8_t>>({1, 2}) : std::nullopt);
    auto value = invoke.arg<std::string>("settings", shell::read_string);
    ASSERT_FALSE(value) << c.name;
    EXPECT_EQ(value.error(), c.error) << c.name;
    // Answers each call before it goes out of scope, so the dropped-call answer is not produced.
    invoke.resolve(nullptr);
  }
}

// optional_arg gives an empty optional for an absent key and for null. A present value of the
// wrong type is still an error.
TEST(InvokeArgs, ReadsValuesAndOptionalOnes) {
  auto invoke = make({{"settings", "x"}, {"n", 3}, {"none", nullptr}}, std::make_shared<Recorder>());
  EXPECT_EQ(invoke.arg<std::string>("settings", shell::read_string).value(), "x");
  EXPECT_EQ(invoke.arg<std::uint64_t>("n", shell::read_u64).value(), 3u);
  EXPECT_EQ(invoke.optional_arg<std::string>("absent", shell::read_string).value(), std::nullopt);
  EXPECT_EQ(invoke.optional_arg<std::string>("none", shell::read_string).value(), std::nullopt);
  EXPECT_FALSE(invoke.optional_arg<std::string>("n", shell::read_string));
  invoke.resolve(nullptr);
}

// read_u64 reports a negative integer as a wrong value and a float as a wrong type. read_f64
// accepts an integer, so 2 reads as 2.0.
TEST(InvokeArgs, ReadersRefuseWrongTypesAndRanges) {
  EXPECT_EQ(shell::read_u64(nlohmann::json(-1)).error(), "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(shell::read_u64(nlohmann::json(1.5)).error(), "invalid type: floating point `1.5`, expected u64");
  EXPECT_EQ(shell::read_bool(nlohmann::json("yes")).error(),
            "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(shell::read_i64(nlohmann::json::array()).error(), "invalid type: sequence, expected i64");
  EXPECT_EQ(shell::read_f64(nlohmann::json(2)).value(), 2.0);
}

// After the move the source counts as answered, so destroying it sends nothing. The moved call's
// resolve is the one answer, and the later reject is ignored.
TEST(InvokeAnswer, AnswersOnceAndMovesWithTheCall) {
  auto recorder = std::make_shared<Recorder>();
  {
    auto invoke = make(nlohmann::json::object(), recorder);
    shell::Invoke moved = std::move(invoke);
    EXPECT_TRUE(invoke.answered());
    moved.resolve(42);
    moved.reject("late");
    EXPECT_TRUE(moved.answered());
  }
  ASSERT_EQ(recorder->answers.size(), 1u);
  EXPECT_EQ(recorder->answers[0].value(), 42);
}

// Destroying an unanswered call sends an error naming the command, so the caller still gets
// exactly one answer.
TEST(InvokeAnswer, DroppedCallAnswersWithAnError) {
  auto recorder = std::make_shared<Recorder>();
  { auto invoke = make(nlohmann::json::object(), recorder); }
  ASSERT_EQ(recorder->answers.size(), 1u);
  EXPECT_EQ(recorder->answers[0].error(), "command save_client_settings was dropped without an answer");
}

}  // namespace
