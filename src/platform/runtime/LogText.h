#pragma once
// Texts that peers on the network choose (names, DIDL-Lite) go into log lines
// with line breaks and other control characters escaped, so that they cannot
// forge lines of their own.

#include <string>

std::string EscapeLogText(const std::string& text);
