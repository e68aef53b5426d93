// The MP4 and ASF readers: containers with tag models of their own.

#include <taglib/asffile.h>
#include <taglib/asftag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/tfilestream.h>

#include "core/Analysis/TagLibHelper.h"
#include "core/Analysis/TagLibHelperInternal.h"
#include "core/Records/DBItemFile.h"

int CTagLibHelper::ReadFileMP4(const std::string& path, bool wantPicture) {
    // Tags are only read: a file opened for writing wakes every watch on its folder
    // when it is closed, and a live folder walks again.
    TagLib::FileStream stream(path.c_str(), true);
    TagLib::MP4::File file(&stream, false, TagLib::AudioProperties::Fast);
    const TagLib::MP4::Tag* tag = file.tag();
    if (!tag) return 0;
    ReadCommonTag(tag);
    if (wantPicture && tag->contains("covr")) {
        const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
        // Replaces a cover the MPEG reader found before.
        if (!covers.isEmpty()) HoldCover(covers.front().data());
    }
    return 0;
}

int CTagLibHelper::ReadFileASF(const std::string& path, bool wantPicture) {
    TagLib::FileStream stream(path.c_str(), true);
    TagLib::ASF::File file(&stream, false, TagLib::AudioProperties::Fast);
    const TagLib::ASF::Tag* tag = file.tag();
    if (!tag) return 0;
    ReadCommonTag(tag);
    const TagLib::ASF::AttributeListMap& attributes = tag->attributeListMap();
    if (attributes.isEmpty()) return 0;
    const TagLib::ASF::AttributeList none;
    const auto list = [&](const char* name) -> const TagLib::ASF::AttributeList& {
        const auto found = attributes.find(name);
        return found == attributes.end() ? none : found->second;
    };
    const auto first = [&](const char* name, std::string& target) {
        // Overwrites what the common step wrote, even with an empty text.
        if (!list(name).isEmpty()) target = tsm::taglib::ToUtf8(list(name).front().toString());
    };
    const auto each = [&](const char* name, CDBMetadataList& target) {
        for (const TagLib::ASF::Attribute& attribute : list(name))
            AddMetadataValues(tsm::taglib::ToUtf8(attribute.toString()), target);
    };
    const auto number = [&](const char* name, int& target) {
        if (!list(name).isEmpty() && target == 0) target = static_cast<int>(list(name).front().toUInt());
    };

    if (wantPicture && m_Cover.empty() && !list("WM/Picture").isEmpty()) {
        const TagLib::ASF::Picture picture = list("WM/Picture").front().toPicture();
        if (picture.isValid()) HoldCover(picture.picture());
    }
    first("WM/AlbumTitle", m_Record->Album);
    each("WM/AlbumArtist", m_Record->AlbumArtists);
    each("Author", m_Record->Artists);
    first("Description", m_Record->Description);
    each("WM/Genre", m_Record->Genres);
    each("WM/Publisher", m_Record->Studios);
    first("Title", m_Record->Title);
    number("WM/TrackNumber", m_Record->TrackOrder);
    number("WM/Year", m_Record->Year);
    return 0;
}
