// The JSON parser against nlohmann's, which it stands in for: for any bytes, the same values handed over in
// the same order with the same positions, and the same result, fault messages included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "json/value.h"

namespace {

using namespace valdrune::json;

// Notes everything that reaches it, one line per event.
class Log final : public ContainerReader {
 public:
  Status key(std::string_view key) override {
    text += "key " + std::string(key) + "\n";
    return {};
  }
  Status scalar(const Value& value) override {
    text += describe(value) + " at " + std::to_string(value.offset) + "\n";
    if (value.kind == Kind::floating) text += "written " + std::string(value.number_text) + "\n";
    return {};
  }
  std::expected<ContainerReader*, std::string> open(const Value& value) override {
    text += describe(value) + " opens at " + std::to_string(value.offset) + "\n";
    return this;
  }
  Status child_closed() override { return {}; }
  Status close() override {
    text += "close\n";
    return {};
  }
  std::string text;
};

std::string run(Status (*parser)(std::string_view, ContainerReader&), std::string_view bytes) {
  Log log;
  auto result = parser(bytes, log);
  return log.text + (result ? "ok" : "fault: " + result.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = valdrune::fuzz::as_text(data, size);
  auto fast = run(parse, bytes);
  auto library = run(parse_with_library, bytes);
  valdrune::fuzz::check(fast == library, "the parser hands over what nlohmann's does",
                        fast + "\n--- nlohmann's:\n" + library);
  return 0;
}
