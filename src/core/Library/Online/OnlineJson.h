#pragma once
// Reading the JSON replies of the online services through jansson, with the log
// lines the client writes for them.

#include <jansson.h>

#include <memory>
#include <string>

namespace tsm::online {

struct JsonDeleter {
    void operator()(json_t* value) const { json_decref(value); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

// The parsed text, or null; a failure is logged as "Error in JSON: ..." when asked.
JsonPtr ParseJson(const std::string& text, bool logError, const char* function);
// Logs the document at INFO as "JSON: <text without indentation>".
void LogJson(const json_t* document, const char* function);
// The member's text; false when the member is missing or no string.
bool JsonString(const json_t* object, const char* key, std::string& value);

}  // namespace tsm::online
