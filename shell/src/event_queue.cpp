/*
 * A mutex-guarded event queue that the main thread drains in one go, plus the builder of the
 * single script that delivers a batch to one page.
 */
#include "src/event_queue.h"

#include <nlohmann/json.hpp>

namespace shell {

bool EventQueue::push(PendingEvent event) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(event));
  // Only a push onto an empty queue asks for a flush; later pushes join that batch until take()
  // empties the queue.
  return pending_.size() == 1;
}

std::vector<PendingEvent> EventQueue::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, {});
}

std::string delivery_script(std::span<const PendingEvent> events, std::string_view webview_label) {
  std::string list;
  for (const auto& e : events) {
    if (e.target && *e.target != webview_label) continue;
    list += list.empty() ? "[" : ",[";
    list += nlohmann::json(e.name).dump();
    list += ',';
    list += e.payload_json;
    list += ']';
  }
  if (list.empty()) return {};
  return "window.__SHELL_EVENT_INTERNALS__&&window.__SHELL_EVENT_INTERNALS__.deliver([" + list + "]);";
}

}  // namespace shell
