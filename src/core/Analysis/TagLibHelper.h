#pragma once
// Tags and cover art of audio files for one connection's thread.
//
// Every file goes first through the MPEG reader, which sees whatever ID3v2, APE
// and ID3v1 tags are in it, and then through the reader of its extension, which
// adds list values and overwrites the single values it finds non-empty. All tag
// reading of the process happens under one lock.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Records/DBRecords.h"

class CDBItemFile;

namespace TagLib {
class ByteVector;
class Tag;
namespace APE {
class Tag;
}
namespace ID3v2 {
class Tag;
}
namespace FLAC {
class File;
}
namespace MPEG {
class File;
}
namespace TrueAudio {
class File;
}
}  // namespace TagLib

class CTagLibHelper {
public:
    CTagLibHelper() = default;
    ~CTagLibHelper() = default;
    CTagLibHelper(const CTagLibHelper&) = delete;
    CTagLibHelper& operator=(const CTagLibHelper&) = delete;

    // Fills the record in place. A cover is handed out (a new array of exactly its
    // length) only when one was wanted and found; otherwise `picture` and `length`
    // are left as they were. False when the read failed, threw or faulted (a
    // processor fault in the tag library ends the read, not the program); what
    // was written before the failure stays in the record.
    bool GetFileInformationGuarded(const std::string& path, CDBItemFile* record, bool serverFlag,
                                   std::unique_ptr<unsigned char[]>& picture, unsigned& length, bool wantPicture);
    // The same without catching what a reader throws.
    bool GetFileInformation(const std::string& path, CDBItemFile* record, bool serverFlag,
                            std::unique_ptr<unsigned char[]>& picture, unsigned& length, bool wantPicture);

    // 0 on success, -1 for a path without an extension, or the MPEG reader's failure.
    int ReadFile(const std::string& path, bool wantPicture);
    // Called with the path before the readers run; tests make reads fault with it.
    static inline std::function<void(const std::string& path)> s_ReadProbeForTesting;

    int ReadFileMPEG(const std::string& path, bool wantPicture);
    int ReadFileTrueAudio(const std::string& path, bool wantPicture);
    int ReadFileRIFF(const std::string& path, bool wantPicture);
    int ReadFileAIFF(const std::string& path, bool wantPicture);
    int ReadFileMPC(const std::string& path, bool wantPicture);
    int ReadFileWavPack(const std::string& path, bool wantPicture);
    int ReadFileAPE(const std::string& path, bool wantPicture);
    int ReadFileFLAC(const std::string& path, bool wantPicture);
    int ReadFileOGG(const std::string& path, bool wantPicture);
    int ReadFileMP4(const std::string& path, bool wantPicture);
    int ReadFileASF(const std::string& path, bool wantPicture);

    // The text of the first ID3v2 frame with that id, "" when there is none.
    static std::string GetID3v2FrameText(TagLib::MPEG::File& file, const char* frameId);
    static std::string GetID3v2FrameText(TagLib::FLAC::File& file, const char* frameId);
    static std::string GetID3v2FrameText(TagLib::TrueAudio::File& file, const char* frameId);
    // The first POPM frame's rating byte on the library's scale of 0 to 10.
    static int GetID3v2Rating(TagLib::MPEG::File& file);
    static int RatingFromPopularimeter(int rating);

    // Splits one tag text into values (at ";", else at ",") and appends those the
    // list does not hold yet, ignoring case.
    static void AddMetadataValues(const std::string& text, CDBMetadataList& list);

private:
    enum class PictureFrame { None, Held, NotAPicture };

    // One read with the tag library's lock held by the caller.
    bool ReadLocked(const std::string& path, CDBItemFile* record, bool serverFlag,
                    std::unique_ptr<unsigned char[]>& picture, unsigned& length, bool wantPicture);

    void ReadCommonTag(const TagLib::Tag* tag);
    void HoldCover(const TagLib::ByteVector& data);
    PictureFrame ReadID3v2Picture(const TagLib::ID3v2::Tag* tag);
    void ReadAPECover(const TagLib::APE::Tag* tag);
    // The WAV and AIFF readers: tags and cover from the file's ID3v2 tag.
    template <class File>
    int ReadRIFFTag(const std::string& path, bool wantPicture, const char* method);
    // The Musepack, WavPack and Monkey's Audio readers.
    template <class File>
    int ReadAPETagged(const std::string& path, bool wantPicture);

    bool m_Server = false;
    std::vector<unsigned char> m_Cover;
    CDBItemFile* m_Record = nullptr;
};
