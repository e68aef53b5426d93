#pragma once
// Pieces of the web interface's page shared by the page and its rows.

#include <cstdint>
#include <string>
#include <string_view>

namespace tsm::web {

// The page's pictures under "/html/img/", each a file of the data folder.
constexpr const char* kLogoPicture = "logo.png";
constexpr const char* kHomePicture = "home.png";
constexpr const char* kUpPicture = "up.png";
constexpr const char* kFolderPicture = "folder.png";
constexpr const char* kFilePicture = "file.png";

// Text for element content and attribute values alike: & < > " ' escaped, the
// text made valid UTF-8, control characters left out.
std::string HtmlEscape(std::string_view text);
// "<baseUrl>html/img/<name>"; the base URL ends with "/".
std::string PictureUrl(const std::string& baseUrl, const char* name);
// "<baseUrl>html/<object id>", the id percent-encoded where a path needs it.
std::string PageUrl(const std::string& baseUrl, const std::string& objectId);
// Starts a row of the listing in place of `out`, even rows plain, odd rows
// shaded, with its 48 x 48 image cell: the icon when there is one, else the placeholder.
void StartRow(std::string& out, int row, const std::string& iconUri, const std::string& baseUrl,
              const char* placeholder);
// "1:05:09"; "" for 0 and for an unknown duration.
std::string FormatDuration(uint32_t seconds);
// A W3C date and time ("2024-03-05T07:08:09Z") as "%a %x %X" in the process's
// locale with non-breaking spaces; "" when the text is no date and time.
std::string FormatDate(const std::string& w3cDate);

}  // namespace tsm::web
