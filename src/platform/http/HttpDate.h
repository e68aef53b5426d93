#pragma once
// HTTP dates in the RFC 1123 form ("Sun, 06 Nov 1994 08:49:37 GMT"), written
// without the C locale's help so that a German locale cannot change them.

#include <ctime>
#include <string>

namespace tsm::http {

std::string FormatHttpDate(std::time_t time);
std::string FormatHttpDateNow();

}  // namespace tsm::http
