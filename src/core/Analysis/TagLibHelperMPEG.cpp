// The MPEG reader, the ID3v2 and APE steps it shares, and the readers of the
// formats whose tags are ID3v2 or APE tags.

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tfilestream.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include "core/Analysis/TagLibHelper.h"
#include "core/Analysis/TagLibHelperInternal.h"
#include "core/Records/DBItemFile.h"

namespace {

// A template because the three file classes offer the same tag methods without sharing a base
// class that declares them. A missing tag, a missing frame and an empty frame all give an empty
// string, so callers test only for that.
template <class File>
std::string FrameText(File& file, const char* frameId) {
    if (!file.tag() || !file.hasID3v2Tag()) return std::string();
    // False asks TagLib not to create a tag that is missing.
    const TagLib::ID3v2::Tag* id3v2 = file.ID3v2Tag(false);
    if (!id3v2) return std::string();
    const TagLib::ID3v2::FrameListMap& frames = id3v2->frameListMap();
    const auto found = frames.find(frameId);
    if (found == frames.end() || found->second.isEmpty()) return std::string();
    return tsm::taglib::ToUtf8(found->second.front()->toString());
}

}  // namespace

std::string CTagLibHelper::GetID3v2FrameText(TagLib::MPEG::File& file, const char* frameId) {
    return FrameText(file, frameId);
}

std::string CTagLibHelper::GetID3v2FrameText(TagLib::FLAC::File& file, const char* frameId) {
    return FrameText(file, frameId);
}

std::string CTagLibHelper::GetID3v2FrameText(TagLib::TrueAudio::File& file, const char* frameId) {
    return FrameText(file, frameId);
}

// Finds the first band whose upper end is not below the rating: 25 gives 1, 26 gives 2, 128 falls
// under 151 and gives 6, 255 gives 10. Negative input counts as 0.
int CTagLibHelper::RatingFromPopularimeter(int rating) {
    // The upper ends of the bands of 1 to 10; 0 stays 0.
    static const int kBandEnds[] = {25, 51, 75, 101, 125, 151, 175, 201, 225, 255};
    if (rating <= 0) return 0;
    for (int i = 0; i < 10; ++i)
        if (rating <= kBandEnds[i]) return i + 1;
    // Reached only by a value above 255, which is capped at the top band.
    return 10;
}

// A file without a tag or a POPM frame gives 0, the same result as a frame whose rating byte is 0.
int CTagLibHelper::GetID3v2Rating(TagLib::MPEG::File& file) {
    if (!file.tag() || !file.hasID3v2Tag() || !file.ID3v2Tag(false)) return 0;
    const TagLib::ID3v2::FrameListMap& frames = file.ID3v2Tag(false)->frameListMap();
    const auto found = frames.find("POPM");
    if (found == frames.end() || found->second.isEmpty()) return 0;
    const TagLib::ID3v2::Frame* frame = found->second.front();
    if (const auto* popularimeter = dynamic_cast<const TagLib::ID3v2::PopularimeterFrame*>(frame))
        return RatingFromPopularimeter(popularimeter->rating());
    // TagLib did not make it a popularimeter frame (an unusual header): read its own bytes as one.
    const TagLib::ID3v2::PopularimeterFrame reparsed(frame->render());
    return RatingFromPopularimeter(reparsed.rating());
}

// The tag must not be null; the callers check that first. The result tells a missing frame from
// one that TagLib did not parse as a picture, since some callers stop their cover search on the
// latter.
CTagLibHelper::PictureFrame CTagLibHelper::ReadID3v2Picture(const TagLib::ID3v2::Tag* tag) {
    const TagLib::ID3v2::FrameListMap& frames = tag->frameListMap();
    const auto found = frames.find("APIC");
    if (found == frames.end() || found->second.isEmpty()) return PictureFrame::None;
    // The first frame, whatever picture type it names.
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(found->second.front());
    if (!picture) return PictureFrame::NotAPicture;
    // HoldCover ignores an empty picture, so Held does not prove that m_Cover has bytes. Callers
    // with a further source to try test m_Cover itself.
    HoldCover(picture->picture());
    return PictureFrame::Held;
}

void CTagLibHelper::ReadAPECover(const TagLib::APE::Tag* tag) {
    if (!tag) return;
    const TagLib::APE::ItemListMap& items = tag->itemListMap();
    // TagLib keeps APE item keys in upper case, so the name must be written that way to be found.
    const auto found = items.find("COVER ART (FRONT)");
    if (found == items.end()) return;
    // A zero-terminated description or file name, then the picture.
    const TagLib::ByteVector data = found->second.binaryData();
    const int zero = data.find(TagLib::ByteVector(1, '\0'));
    // Without the terminator there is no telling where the picture starts, so nothing is held.
    if (zero < 0) return;
    // With "cover.jpg" in front the zero is at index 9 and the picture starts at 10.
    HoldCover(data.mid(static_cast<unsigned>(zero) + 1));
}

// Runs for every file with an extension, whatever its format, so it must cope with files that hold
// no MPEG audio tags at all. It sets the base that the extension's reader then adds to.
int CTagLibHelper::ReadFileMPEG(const std::string& path, bool wantPicture) {
    static const char* const kMethod = "CTagLibHelper::ReadFileMPEG";
    try {
        // Tags are only read: a file opened for writing wakes every watch on its
        // folder when it is closed, and a live folder walks again.
        TagLib::FileStream stream(path.c_str(), true);
        // The file works on the stream by pointer, so the stream is declared first and destroyed
        // last. The frame factory is a single shared object, one reason why reads must hold the
        // process-wide lock.
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false, TagLib::AudioProperties::Fast);
        ReadCommonTag(file.tag());
        std::string text = GetID3v2FrameText(file, "TPE2");
        if (!text.empty()) AddMetadataValues(text, m_Record->AlbumArtists);
        text = GetID3v2FrameText(file, "TCOM");
        if (!text.empty()) AddMetadataValues(text, m_Record->Authors);
        // Composers (TCOM) and original artists (TOPE) share one list; a name found in both is
        // added once.
        text = GetID3v2FrameText(file, "TOPE");
        if (!text.empty()) AddMetadataValues(text, m_Record->Authors);
        // User-defined text is only a fallback: a description already in the record, from the
        // comment above or from before the read, is kept.
        if (m_Record->Description.empty()) {
            text = GetID3v2FrameText(file, "TXXX");
            if (!text.empty()) m_Record->Description = text;
        }
        // Assigned without a condition, unlike the other fields: a file without a rating sets the
        // record's rating to 0.
        m_Record->Rating = GetID3v2Rating(file);

        if (wantPicture) {
            const TagLib::ID3v2::Tag* id3v2 = file.hasID3v2Tag() ? file.ID3v2Tag(false) : nullptr;
            if (id3v2) {
                switch (ReadID3v2Picture(id3v2)) {
                    case PictureFrame::None:
                        TAGLIB_LOG(tsm::log::INFO, kMethod, "No picture frame found!");
                        break;
                    case PictureFrame::NotAPicture:
                        TAGLIB_LOG(tsm::log::WARNING, kMethod, "No picture frame found!");
                        // Leaves without looking at the APE tag. The result is still 0, so the
                        // extension's reader runs and may find a cover of its own.
                        return 0;
                    case PictureFrame::Held:
                        break;
                }
            } else {
                TAGLIB_LOG(tsm::log::WARNING, kMethod, "No ID3V2 tag found!");
                if (file.hasID3v1Tag() && file.ID3v1Tag(false))
                    TAGLIB_LOG(tsm::log::WARNING, kMethod, "ID3V1 tag found!");
            }
            // The ID3v2 picture comes first; the APE cover is used only when that gave no bytes.
            if (m_Cover.empty()) ReadAPECover(file.hasAPETag() ? file.APETag(false) : nullptr);
        }
        return 0;
    } catch (...) {
        // Any exception becomes -1, which makes ReadFile stop. The other readers have no such
        // catch, so their exceptions travel up to the entry point.
        return -1;
    }
}

int CTagLibHelper::ReadFileTrueAudio(const std::string& path, bool wantPicture) {
    TagLib::FileStream stream(path.c_str(), true);
    TagLib::TrueAudio::File file(&stream, false, TagLib::AudioProperties::Fast);
    ReadCommonTag(file.tag());
    const std::string albumArtist = GetID3v2FrameText(file, "TPE2");
    if (!albumArtist.empty()) AddMetadataValues(albumArtist, m_Record->AlbumArtists);
    // The outcome is not needed: without a usable picture, the cover the MPEG reader held stays in
    // place.
    if (wantPicture && file.hasID3v2Tag() && file.ID3v2Tag(false)) ReadID3v2Picture(file.ID3v2Tag(false));
    return 0;
}

// The method argument only names the calling reader in the log. No ID3v2 tag counts as success and
// leaves the record as the MPEG reader filled it.
template <class File>
int CTagLibHelper::ReadRIFFTag(const std::string& path, bool wantPicture, const char* method) {
    TagLib::FileStream stream(path.c_str(), true);
    File file(&stream, false, TagLib::AudioProperties::Fast);
    const TagLib::ID3v2::Tag* id3v2 = file.hasID3v2Tag() ? file.tag() : nullptr;
    if (!id3v2) return 0;
    ReadCommonTag(id3v2);
    if (wantPicture) {
        // Both outcomes without a picture are logged at different levels, and neither changes the
        // result.
        const PictureFrame picture = ReadID3v2Picture(id3v2);
        if (picture == PictureFrame::None) TAGLIB_LOG(tsm::log::INFO, method, "No picture frame found!");
        if (picture == PictureFrame::NotAPicture) TAGLIB_LOG(tsm::log::WARNING, method, "No picture frame found!");
    }
    return 0;
}

int CTagLibHelper::ReadFileRIFF(const std::string& path, bool wantPicture) {
    return ReadRIFFTag<TagLib::RIFF::WAV::File>(path, wantPicture, "CTagLibHelper::ReadFileRIFF");
}

int CTagLibHelper::ReadFileAIFF(const std::string& path, bool wantPicture) {
    return ReadRIFFTag<TagLib::RIFF::AIFF::File>(path, wantPicture, "CTagLibHelper::ReadFileAIFF");
}

// Works for any TagLib file class that has this constructor, tag(), hasAPETag() and APETag(). The
// tag may be null, which ReadCommonTag accepts.
template <class File>
int CTagLibHelper::ReadAPETagged(const std::string& path, bool wantPicture) {
    TagLib::FileStream stream(path.c_str(), true);
    File file(&stream, false, TagLib::AudioProperties::Fast);
    ReadCommonTag(file.tag());
    // A cover found here replaces one the MPEG reader found before.
    if (wantPicture && file.hasAPETag()) ReadAPECover(file.APETag(false));
    return 0;
}

// The template is defined in this source file only, so the readers that instantiate it have to
// stay here too.
int CTagLibHelper::ReadFileMPC(const std::string& path, bool wantPicture) {
    return ReadAPETagged<TagLib::MPC::File>(path, wantPicture);
}

int CTagLibHelper::ReadFileWavPack(const std::string& path, bool wantPicture) {
    return ReadAPETagged<TagLib::WavPack::File>(path, wantPicture);
}

int CTagLibHelper::ReadFileAPE(const std::string& path, bool wantPicture) {
    return ReadAPETagged<TagLib::APE::File>(path, wantPicture);
}
