#pragma once
// The flag the databases and queues both programs share take: false asks for the
// desktop program's own connections and entries, not the server's.

namespace tsm::desktop {
inline constexpr bool kServerFlag = false;
}  // namespace tsm::desktop
