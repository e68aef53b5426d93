/*
 * Parses service replies with jansson, logs them and reads string members from them. ParseJson
 * hands over an owning JsonPtr, while the other two functions only borrow the document.
 */
#include "core/Library/Online/OnlineJson.h"

#include <cstdlib>

#include "core/Library/Online/OnlineLog.h"

namespace tsm::online {

JsonPtr ParseJson(const std::string& text, bool logError, const char* function) {
    json_error_t error;
    JsonPtr document(json_loadb(text.data(), text.size(), 0, &error));
    if (!document && logError)
        ONLINE_LOG(SEVERE, "OnlineMetadataHelper", function, "Error in JSON: %d %d %d: %s", error.line, error.column,
                   error.position, error.text);
    return document;
}

void LogJson(const json_t* document, const char* function) {
    // Checked first so that no dump is built when INFO is off.
    if (!Logger()->IsEnabled(tsm::log::INFO)) return;
    char* text = json_dumps(document, 0);
    if (!text) return;
    ONLINE_LOG(INFO, "OnlineMetadataHelper", function, "JSON: %s", text);
    std::free(text);
}

bool JsonString(const json_t* object, const char* key, std::string& value) {
    // A borrowed reference, so it is not released here; a missing member gives null, which fails
    // the string test and leaves value untouched.
    const json_t* member = json_object_get(object, key);
    if (!json_is_string(member)) return false;
    value.assign(json_string_value(member), json_string_length(member));
    return true;
}

}  // namespace tsm::online
