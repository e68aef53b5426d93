#pragma once
// The playlist kinds an online URL may turn out to be, read from the downloaded
// file's text: ASX and WPL (XML, names compared ignoring case), PLS and reference
// files (INI) and M3U. Each appends the URLs it finds; the XML kinds also give a
// playlist title (the Title box takes it even when empty) and ASX an abstract.
// Every reader is bounded by the text it is given, which the download caps.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsm::dialogs {

struct PlaylistFound {
    std::vector<std::string> urls;
    std::optional<std::string> title;  // set by the XML readers, also to ""
    std::string abstract;              // the first entry abstract of an ASX file
};

// ASX: the asx element's title, its entries' refs (also inside a "repeat", after
// which nothing is read), an entry's title while none is known, its abstract.
bool ParsePlaylistASX(std::string_view text, PlaylistFound& found);
// PLS and reference files: playlist/file1, file2, then reference/ref1, ref2, each
// when not empty and not the tested URL itself (ignoring case).
void ParsePlaylistINI(std::string_view text, const std::string& testedURL, PlaylistFound& found);
// WPL: head's title, the first media's src of every seq in body.
bool ParsePlaylistWPL(std::string_view text, PlaylistFound& found);
// M3U: every line that names a scheme ("://" after its first character); comments,
// empty lines and a byte order mark skipped.
void ParsePlaylistM3U(std::string_view text, PlaylistFound& found);

// The four readers in turn, each only while no URL was found.
PlaylistFound ReadPlaylist(std::string_view text, const std::string& testedURL);

}  // namespace tsm::dialogs
