// Where native code sends events to the pages of the application.
#pragma once

#include <string>
#include <string_view>

namespace shell {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Delivers the event with its JSON payload to every page; may be called from any thread. Delivery failures
  // are the shell's business and never reach the caller.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace shell
