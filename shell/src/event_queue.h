// Events on their way from any thread to the pages. Emits append here; the main thread takes everything
// pending at once and hands it to each page in one script evaluation, so bursts cost one evaluation per page.
#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct PendingEvent {
  std::string name;
  std::string payload_json;
  std::optional<std::string> target;  // a web-view label, or every page when unset
};

class EventQueue {
 public:
  // Returns true when the queue was empty, i.e. the caller must schedule a flush on the main thread.
  bool push(PendingEvent event);
  std::vector<PendingEvent> take();

 private:
  std::mutex mutex_;
  std::vector<PendingEvent> pending_;
};

// The script that hands the events addressed to `webview_label` to its page's bridge (which passes on those
// the document listens to), in order; empty when none is.
std::string delivery_script(std::span<const PendingEvent> events, std::string_view webview_label);

}  // namespace shell
