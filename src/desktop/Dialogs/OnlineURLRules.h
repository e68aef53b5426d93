#pragma once
// How a typed online URL is completed and rewritten before it is probed.
#include <string>
#include <string_view>

namespace tsm::dialogs {

// Trims the text; a text of more than 7 characters without "://", or starting
// with it, gets "http://" in front. `prefixed` tells whether the prefix was put.
std::string ApplyHttpRule(std::string_view text, bool* prefixed = nullptr);

// Windows Media streams are reached over the MMS-over-HTTP protocol: every
// "http:" becomes "mmsh:" when "MSWMExt=.asf" follows the first character, and
// every "mms://" becomes "mmsh://" when the URL starts with it (any case).
std::string RewriteWindowsMedia(std::string url);

// Whether the URL names one of the network schemes a probe may open; a URL read
// from a downloaded playlist is offered only then (never file: or a local path).
bool NamesNetworkScheme(std::string_view url);

}  // namespace tsm::dialogs
