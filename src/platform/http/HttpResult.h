#pragma once
// Result codes of the network layers. A request handler returns one of them and
// the HTTP server turns it into the answer (HttpServer.h). The three codes that
// callers compare with numbers keep those numbers: 0, -1, -20005 and -20302.

namespace tsm {

constexpr int kResultSuccess = 0;
constexpr int kResultFailure = -1;
constexpr int kResultInvalidParameters = -20003;
constexpr int kResultNoSuchItem = -20005;  // answered 404 "Not Found"
constexpr int kResultInvalidState = -20009;
constexpr int kResultPermissionDenied = -20020;  // answered 403 "Forbidden"
constexpr int kResultTerminated = -20021;        // no answer: the connection is closed
constexpr int kResultTimeout = -20022;
constexpr int kResultOutOfRange = -20023;
constexpr int kResultBadRequest = -20024;  // answered 400 "Bad Request"
constexpr int kResultEndOfStream = -20302;

// A short name for log lines ("SUCCESS", "FAILURE", "NO_SUCH_ITEM"...).
const char* ResultName(int result);

}  // namespace tsm
