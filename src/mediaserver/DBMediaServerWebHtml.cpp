// Pieces of the web interface's page.

#include "mediaserver/DBMediaServerWebHtml.h"

#include <cstdio>
#include <ctime>

#include "mediaserver/DBMediaServerDelegate.h"
#include "platform/upnp/DidlObject.h"
#include "platform/xml/XmlUtil.h"

namespace tsm::web {

std::string HtmlEscape(std::string_view text) {
    // HTML 4.01 knows no "&apos;": the apostrophe goes as a number.
    const std::string escaped = tsm::xml::Escape(text);
    std::string out;
    // Each replacement is one character shorter than what it replaces, so this space is enough.
    out.reserve(escaped.size());
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped.compare(i, 6, "&apos;") == 0) {
            out += "&#39;";
            // Five here and one from the loop skip the six characters just replaced. Near the end
            // of the text compare looks at fewer characters and finds no match.
            i += 5;
        } else {
            out += escaped[i];
        }
    }
    return out;
}

std::string PictureUrl(const std::string& baseUrl, const char* name) { return baseUrl + "html/img/" + name; }

std::string PageUrl(const std::string& baseUrl, const std::string& objectId) {
    return CDBMediaServerDelegate::BuildResourceUri(baseUrl, "html/" + objectId);
}

// The row is left open: the callers add their own cells and close it.
void StartRow(std::string& out, int row, const std::string& iconUri, const std::string& baseUrl,
              const char* placeholder) {
    out = row % 2 == 0 ? "<tr>" : "<tr bgcolor=\"F5F5F5\">";
    out += "<td><img src=\"";
    out += HtmlEscape(iconUri.empty() ? PictureUrl(baseUrl, placeholder) : iconUri);
    out += "\" width=\"48\" height=\"48\" border=\"0\" alt=\"\"></td>";
}

std::string FormatDuration(uint32_t seconds) {
    if (seconds == 0 || seconds == tsm::upnp::MediaItemResource::kUnsetDuration) return "";
    char text[32];
    // For 3909 seconds: 3909 / 3600 is 1, 65 % 60 is 5 and 3909 % 60 is 9, giving "1:05:09". Hours
    // are neither padded nor wrapped at 24.
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string FormatDate(const std::string& w3cDate) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    // Six fields are needed; the character after the seconds is optional. A date without a time
    // yields three and returns "".
    if (std::sscanf(w3cDate.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &end) <
        6)
        return "";
    // Second 60 is let through for leap seconds.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return "";
    std::tm fields{};
    // The structure counts years from 1900 and months from 0, so March 2024 is 124 and 2.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // The weekday comes from the calendar; the time stays as the library holds it.
    const std::time_t stamp = timegm(&fields);
    // Both conversions work in UTC, so the hour does not shift with the machine's time zone.
    std::tm normalised{};
    if (!gmtime_r(&stamp, &normalised)) return "";
    char text[128];
    const size_t length = std::strftime(text, sizeof text, "%a %x %X", &normalised);
    std::string out;
    // Escaping comes before the spaces are replaced; the other way round, the ampersand of each
    // inserted entity would be escaped.
    for (char c : HtmlEscape(std::string_view(text, length))) {
        if (c == ' ')
            out += "&nbsp;";
        else
            out += c;
    }
    return out;
}

}  // namespace tsm::web
