/*
 * String rules for online URLs: completing typed text, rewriting Windows Media addresses and
 * recognising network schemes. Each function works on its argument alone.
 */
#include "desktop/Dialogs/OnlineURLRules.h"

#include "platform/runtime/StringUtil.h"

namespace tsm::dialogs {

std::string ApplyHttpRule(std::string_view text, bool* prefixed) {
    std::string url(text);
    tsm::str::Trim(url);
    // Character counts, as the rule counts what the user typed.
    const bool add = tsm::str::Utf8CharCount(url) > 7 && (url.find("://") == std::string::npos || url.find("://") == 0);
    if (add) url.insert(0, "http://");
    if (prefixed) *prefixed = add;
    return url;
}

std::string RewriteWindowsMedia(std::string url) {
    const size_t extension = url.find("MSWMExt=.asf");
    if (extension != std::string::npos && extension > 0) tsm::str::Replace(url, "http:", "mmsh:");
    if (tsm::str::StartsWithNoCase(url, "mms://")) tsm::str::Replace(url, "mms://", "mmsh://");
    return url;
}

bool NamesNetworkScheme(std::string_view url) {
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "mmsh://", "mms://", "rtsp://",
                                                    "rtp://",  "udp://",   "tcp://",  "tls://", "rtmp://"};
    for (std::string_view scheme : kSchemes)
        if (tsm::str::StartsWithNoCase(url, scheme)) return true;
    return false;
}

}  // namespace tsm::dialogs
