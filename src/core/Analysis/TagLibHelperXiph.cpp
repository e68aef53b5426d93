// The FLAC and Ogg Vorbis readers.

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include "core/Analysis/TagLibHelper.h"
#include "core/Analysis/TagLibHelperInternal.h"
#include "core/Records/DBItemFile.h"

// Combines up to three sources: the common tag, the ID3v2 album artist and the Xiph fields. The
// order matters, because the Xiph step fills title and album only where they are still empty.
int CTagLibHelper::ReadFileFLAC(const std::string& path, bool wantPicture) {
    TagLib::FileStream stream(path.c_str(), true);
    TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false, TagLib::AudioProperties::Fast);
    if (file.tag()) ReadCommonTag(file.tag());
    const std::string albumArtist = GetID3v2FrameText(file, "TPE2");
    if (!albumArtist.empty()) AddMetadataValues(albumArtist, m_Record->AlbumArtists);

    if (const TagLib::Ogg::XiphComment* xiph = file.hasXiphComment() ? file.xiphComment(false) : nullptr) {
        // TagLib stores Xiph field names in upper case, so the exact comparisons below match
        // however the file spells them.
        for (const auto& [key, values] : xiph->fieldListMap()) {
            if (key.isEmpty()) continue;
            const std::string name = tsm::taglib::ToUtf8(key);
            // Several values of one field make one text, joined by a blank.
            const std::string value = tsm::taglib::ToUtf8(values.toString(" "));
            if (name == "ALBUM ARTIST" || name == "ALBUMARTIST") {
                AddMetadataValues(value, m_Record->AlbumArtists);
            } else if (name == "TITLE") {
                if (m_Record->Title.empty()) m_Record->Title = value;
            } else if (name == "ALBUM") {
                if (m_Record->Album.empty()) m_Record->Album = value;
            } else if (name == "ARTIST") {
                // Two ARTIST fields "A" and "B" arrive as "A B", which has no separator and so
                // counts as one value.
                AddMetadataValues(value, m_Record->Artists);
            }
        }
    }

    if (wantPicture) {
        // An APIC frame that is not a picture ends the cover search, so the FLAC picture blocks
        // are not tried.
        if (file.hasID3v2Tag() && file.ID3v2Tag(false) &&
            ReadID3v2Picture(file.ID3v2Tag(false)) == PictureFrame::NotAPicture)
            return 0;
        // A cover from the MPEG reader or the ID3v2 tag takes precedence over the picture blocks.
        if (m_Cover.empty()) {
            // The first picture block, whatever picture type it names.
            const TagLib::List<TagLib::FLAC::Picture*> pictures = file.pictureList();
            if (!pictures.isEmpty()) HoldCover(pictures.front()->data());
        }
    }
    return 0;
}

// The cover flag is ignored: this reader adds only the common tag, and a cover the MPEG reader
// held stays.
int CTagLibHelper::ReadFileOGG(const std::string& path, bool) {
    TagLib::FileStream stream(path.c_str(), true);
    TagLib::Vorbis::File file(&stream, false, TagLib::AudioProperties::Fast);
    if (file.tag()) ReadCommonTag(file.tag());
    return 0;
}
