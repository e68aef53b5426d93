#pragma once
// Runs a blocking online lookup on a worker thread while a local event loop keeps
// the windows painted and their timers running; the user's input waits until the
// lookup is over, and the wait cursor shows meanwhile. The lookup must not touch
// widgets or this thread's database connections.
#include <functional>

namespace tsm::properties {

void RunLookupOnWorker(const std::function<void()>& lookup);

}  // namespace tsm::properties
