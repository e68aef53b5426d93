/*
 * Joins a record's fields into one line of display text, leaving out the language or description
 * part, brackets and dash included, when its field is empty.
 */
#include "desktop/Properties/SubtitleItemText.h"

#include "core/Records/DBFuncsText.h"
#include "core/Records/DBRecords.h"
#include "platform/runtime/PathUtil.h"

std::string CSubtitleItemText::Embedded(const CDBStream& stream) {
    const std::string language = stream.StreamLanguage.empty() ? "" : "(" + stream.StreamLanguage + ")";
    const std::string description = stream.Description.empty() ? "" : " - " + stream.Description;
    // Codec "ass", language "eng" and description "Forced" give "ass (eng) - Forced".
    return stream.Codec + " " + language + description;
}

std::string CSubtitleItemText::External(const CDBSubtitle& subtitle) {
    // Tracks of embedded streams are keyed "<file id>_<stream index>", without a
    // folder: they get no file name.
    std::string suffix;
    if (subtitle.SubtitleFile.find('/') != std::string::npos) {
        // StripPath changes its argument, so it gets a copy: "/films/a.srt" ends up as the suffix
        // " - a.srt".
        std::string name = subtitle.SubtitleFile;
        tsm::path::StripPath(name);
        suffix = " - " + name;
    }
    const std::string type = CDBFuncsText::GetSubtitleTypeName(subtitle.SubtitleType);
    if (subtitle.SubtitleLanguage.empty()) return type + suffix;
    return type + " (" + subtitle.SubtitleLanguage + ")" + suffix;
}
