// The container's descriptive tags copied into the library record.
#include <cstdlib>
#include <memory>

#include "core/Analysis/FFmpegHelper.h"
#include "core/Analysis/FFmpegLog.h"
#include "core/Records/DBFuncsDate.h"
#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/StringUtil.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Both methods below log under this one name.
constexpr const char* kMethod = "CFFmpegHelper::GetFileInformation";
constexpr std::string_view kListBlanks = " \t\r\n";

// A value already in the list is dropped, so repeated tags or repeated names in one tag give one
// entry. The list owns what is added.
void Append(CDBMetadataList& list, const std::string& value) {
    if (CDBFuncsFormat::IsMetadataInList(value, list)) return;
    auto entry = std::make_unique<CDBMetadata>();
    entry->Data = value;
    list.push_back(std::move(entry));
}

// Several names in one tag: split at ";" or else at ",", when either comes after
// the first character.
void AddToList(const std::string& value, CDBMetadataList& list) {
    // "Rock; Pop, Soul" splits at ";" and keeps "Pop, Soul" together, while "Rock, Pop" splits at
    // ",". The search starts at index 1, so a leading separator does not decide the choice.
    char separator = ';';
    if (value.find(';', 1) == std::string::npos && value.find(',', 1) != std::string::npos) separator = ',';
    for (std::string piece : tsm::str::Split(value, separator, true)) {
        if (piece.empty()) continue;
        Append(list, tsm::str::Trim(piece, kListBlanks));
    }
}

// Groups separated by ";": the first names artists, the second creators, every
// later one artists again; names inside a group are separated by "/".
void AddCredits(const std::string& value, CDBItemFile* file) {
    // "A/B;C;D" puts A and B into Artists, C into Authors and D into Artists again.
    const std::vector<std::string> groups = tsm::str::Split(value, ';', true);
    for (size_t group = 0; group < groups.size(); ++group) {
        CDBMetadataList& list = group == 1 ? file->Authors : file->Artists;
        for (const std::string& name : tsm::str::Split(groups[group], '/', true))
            if (!name.empty()) Append(list, name);
    }
}

// Title, sort title and description are texts for people: a tag that is not
// valid UTF-8 gets replacement characters where its bytes make no sense.
std::string Text(const std::string& value) { return tsm::str::Utf8Sanitize(value); }

// Takes a copy, because Trim works in place and the callers still need the untrimmed tag.
std::string Trimmed(std::string text) {
    tsm::str::Trim(text);
    return text;
}

int TrackNumber(const std::string& value) {
    // "3/12" gives 3. With the slash in front, as in "/12", the whole text goes to atoi, which
    // answers 0, as it does for text that starts with no number.
    const size_t slash = value.find('/');
    return std::atoi((slash != std::string::npos && slash > 0 ? value.substr(0, slash) : value).c_str());
}

}  // namespace

// Works in two passes over the same tags. The title goes first because the second pass reads Title
// and Album for the subtitle and album tags, and the order of tags in a container is not fixed.
void CFFmpegHelper::GetFileMetadata(AVDictionary* metadata, CDBItemFile* file) {
    const AVDictionaryEntry* tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry; handing back the previous entry
    // moves on to the next.
    while ((tag = DictGet(metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        if (!tsm::str::EqualsNoCase(tag->key, "title") || !tag->value || !*tag->value) continue;
        // A title that came from elsewhere than the file name names the series.
        if (!file->Title.empty() && !tsm::str::EqualsNoCase(file->Title, file->FileName)) file->Album = file->Title;
        file->Title = Text(tag->value);
        file->SortTitle = file->Title;
    }

    tag = nullptr;
    while ((tag = DictGet(metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        const std::string key = tag->key;
        const std::string value = tag->value ? tag->value : "";
        auto is = [&](const char* name) { return tsm::str::EqualsNoCase(key, name); };
        // The three names share the same fields, so the last one that parses wins. A date that
        // does not parse leaves the record's date alone.
        if (is("creation_time") || is("WM/MediaOriginalBroadcastDateTime") || is("date_released")) {
            tsm::OleDateTime date;
            if (!value.empty() && CDBFuncsDate::ParseDateTime(value, date)) {
                file->DateCreated = date;
                file->Year = date.GetYear();
                file->Month = date.GetMonth();
            }
        } else if (is("comment") || is("WM/SubTitleDescription")) {
            if (!value.empty()) file->Description = Text(value);
        } else if (is("genre")) {
            // An empty value adds nothing, since AddToList skips empty pieces.
            AddToList(value, file->Genres);
        } else if (is("artist")) {
            AddToList(value, file->Artists);
        } else if (is("album_artist")) {
            AddToList(value, file->AlbumArtists);
        } else if (is("composer")) {
            AddToList(value, file->Authors);
        } else if (is("album")) {
            const std::string album = Trimmed(value);
            // Replaces an album taken from the earlier title, but a difference in case alone keeps
            // the spelling already there.
            if (!value.empty() && !tsm::str::EqualsNoCase(album, file->Album)) file->Album = album;
        } else if (is("track") || is("ITRK")) {
            if (!value.empty()) file->TrackOrder = TrackNumber(value);
        } else if (is("WM/SubTitle")) {
            if (value.empty()) continue;
            // The order matters: the present title moves to Album before the subtitle takes its
            // place. Title "Series" with subtitle "Pilot" ends as Album "Series" and Title
            // "Pilot". An album tag met later still overrides Album.
            file->Album = file->Title;
            file->Title = Text(value);
            file->SortTitle = file->Title;
        } else if (is("WM/MediaCredits")) {
            // Credits add to the same Artists and Authors lists as the artist and composer tags,
            // with duplicates dropped by Append.
            if (!value.empty()) AddCredits(value, file);
        } else if (is("major_brand") && tsm::str::EqualsNoCase(Trimmed(value), "qt")) {
            // QuickTime's brand is padded with blanks to four characters, hence the trimming. Any
            // other brand fails this condition and is just logged.
            file->Advanced = 1;
        } else {
            FFMPEG_LOG(INFO, kMethod, "Found stream metadata: %s = %s", key.c_str(), value.c_str());
        }
    }
}

// Fills the record from the container's tags alone and builds no stream records. True means that
// the file opened and its streams could be read, even when it carried no tags.
bool CFFmpegHelper::GetFileMetadataOnly(std::string path, bool readMetadata, CDBItemFile* file) {
    FFMPEG_LOG(INFO, kMethod, "Starting to get FFmpeg information for: %s", path.c_str());
    AVFormatContext* context = OpenMediaFile(path, ProbeOptions::plain, kMethod);
    // Nothing to close on this path: a failed open returns no context, and ReadStreamInformation
    // closes the one it was given.
    if (!context || !ReadStreamInformation(context, kMethod, false)) return false;
    // The tags belong to the context, so they are read before it is closed.
    if (readMetadata && context->metadata) GetFileMetadata(context->metadata, file);
    CloseInput(&context);
    FFMPEG_LOG(INFO, kMethod, "Finished getting FFmpeg information for: %s", path.c_str());
    CheckReload();
    return true;
}
