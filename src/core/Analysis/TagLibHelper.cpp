/*
 * Reads tags and cover art into a record, one file at a time for the whole process. Both public
 * entry points take the same lock and call ReadLocked, which points m_Record at the caller's
 * record and runs ReadFile. That runs the MPEG reader and then the one chosen by extension; they
 * write text straight into the record but gather the cover in m_Cover. ReadLocked copies the cover
 * out at the end, so a later reader can still replace it.
 */
#include "core/Analysis/TagLibHelper.h"

#include <taglib/tag.h>
#include <taglib/tbytevector.h>

#include <mutex>

#include "core/Analysis/TagLibHelperInternal.h"
#include "core/Records/DBFuncsFormat.h"
#include "core/Records/DBItemFile.h"
#include "platform/runtime/FaultGuard.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"

namespace {

// TagLib shares frame factories and other state between its objects: one read at a time.
std::mutex& TagLibLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

// Exceptions are caught inside the guarded call and turned into a failed read, so none has to pass
// through FaultGuard. The mutex is not recursive: nothing run during a read may start another one.
bool CTagLibHelper::GetFileInformationGuarded(const std::string& path, CDBItemFile* record, bool serverFlag,
                                              std::unique_ptr<unsigned char[]>& picture, unsigned& length,
                                              bool wantPicture) {
    // The lock is taken outside the guarded read: a fault in the tag library skips
    // every frame of the read, and the lock is still released here.
    std::lock_guard<std::mutex> guard(TagLibLock());
    bool read = false;
    const bool returned = tsm::FaultGuard::Run([&] {
        try {
            read = ReadLocked(path, record, serverFlag, picture, length, wantPicture);
        } catch (...) {
            read = false;
        }
    });
    // A fault leaves ReadLocked midway, so a cover it had already gathered is dropped here.
    if (!returned) m_Cover.clear();
    return returned && read;
}

bool CTagLibHelper::GetFileInformation(const std::string& path, CDBItemFile* record, bool serverFlag,
                                       std::unique_ptr<unsigned char[]>& picture, unsigned& length, bool wantPicture) {
    std::lock_guard<std::mutex> guard(TagLibLock());
    return ReadLocked(path, record, serverFlag, picture, length, wantPicture);
}

bool CTagLibHelper::ReadLocked(const std::string& path, CDBItemFile* record, bool serverFlag,
                               std::unique_ptr<unsigned char[]>& picture, unsigned& length, bool wantPicture) {
    m_Server = serverFlag;
    // The readers write through this pointer without checking it, so it must be set and not null
    // before any of them runs.
    m_Record = record;
    m_Cover.clear();
    const bool read = ReadFile(path, wantPicture) == 0;
    TAGLIB_LOG(tsm::log::INFO, "CTagLibHelper::GetFileInformation", "Data: %d (%d bytes)", wantPicture ? 1 : 0,
               static_cast<int>(m_Cover.size()));
    if (!m_Cover.empty()) {
        auto copy = std::make_unique<unsigned char[]>(m_Cover.size());
        std::copy(m_Cover.begin(), m_Cover.end(), copy.get());
        // Set only after the allocation and copy have succeeded, so a throw there leaves the
        // caller's length and picture as they were.
        length = static_cast<unsigned>(m_Cover.size());
        picture = std::move(copy);
        m_Cover.clear();
    }
    return read;
}

int CTagLibHelper::ReadFile(const std::string& path, bool wantPicture) {
    const std::string extension = tsm::path::Extension(path);
    TAGLIB_LOG(tsm::log::INFO, "CTagLibHelper::ReadFile", "%s: %s: %d", path.c_str(), extension.c_str(),
               wantPicture ? 1 : 0);
    if (extension.empty()) return -1;
    if (s_ReadProbeForTesting) s_ReadProbeForTesting(path);

    // Finding no tags is not a failure here: the result is negative only when the MPEG reader
    // caught an exception, and then the extension's reader is skipped.
    const int result = ReadFileMPEG(path, wantPicture);
    if (result < 0) {
        TAGLIB_LOG(tsm::log::WARNING, "CTagLibHelper::ReadFile", "Returning: %d", result);
        return result;
    }

    using Reader = int (CTagLibHelper::*)(const std::string&, bool);
    // Unused places in the extensions array are null, which the loop below has to test before
    // comparing.
    struct Format {
        const char* extensions[3];
        Reader reader;
    };
    static const Format kFormats[] = {
        {{".fla", ".flac"}, &CTagLibHelper::ReadFileFLAC}, {{".mpc"}, &CTagLibHelper::ReadFileMPC},
        {{".ogg"}, &CTagLibHelper::ReadFileOGG},           {{".tta"}, &CTagLibHelper::ReadFileTrueAudio},
        {{".wv"}, &CTagLibHelper::ReadFileWavPack},        {{".mp4", ".m4v", ".m4a"}, &CTagLibHelper::ReadFileMP4},
        {{".ape"}, &CTagLibHelper::ReadFileAPE},           {{".asf", ".wma"}, &CTagLibHelper::ReadFileASF},
        {{".wav", ".wave"}, &CTagLibHelper::ReadFileRIFF}, {{".aif", ".aiff"}, &CTagLibHelper::ReadFileAIFF},
    };
    for (const Format& format : kFormats)
        for (const char* candidate : format.extensions)
            if (candidate && tsm::str::EqualsNoCase(extension, candidate))
                return (this->*format.reader)(path, wantPicture);
    // An extension outside the table, such as .mp3, ends with the MPEG reader's result alone.
    return result;
}

// Runs once per reader on the same record. Empty texts and zero numbers mean "not set" and must
// not wipe what an earlier reader found.
void CTagLibHelper::ReadCommonTag(const TagLib::Tag* tag) {
    if (!tag) return;
    if (!tag->title().isEmpty()) m_Record->Title = tsm::taglib::ToUtf8(tag->title());
    if (!tag->artist().isEmpty()) AddMetadataValues(tsm::taglib::ToUtf8(tag->artist()), m_Record->Artists);
    if (!tag->album().isEmpty()) m_Record->Album = tsm::taglib::ToUtf8(tag->album());
    if (!tag->genre().isEmpty()) AddMetadataValues(tsm::taglib::ToUtf8(tag->genre()), m_Record->Genres);
    if (!tag->comment().isEmpty()) m_Record->Description = tsm::taglib::ToUtf8(tag->comment());
    if (tag->year() != 0) m_Record->Year = static_cast<int>(tag->year());
    if (tag->track() != 0) m_Record->TrackOrder = static_cast<int>(tag->track());
}

// Only one separator is used per text: "A; B, C" gives "A" and "B, C", while ";A,B" is split at
// the comma into ";A" and "B".
void CTagLibHelper::AddMetadataValues(const std::string& text, CDBMetadataList& list) {
    // A separator in the first place does not count: ",Name" is one value.
    const size_t semicolon = text.find(';');
    const size_t comma = text.find(',');
    char separator = ';';
    if (semicolon != std::string::npos && semicolon > 0)
        separator = ';';
    else if (comma != std::string::npos && comma > 0)
        separator = ',';
    for (std::string piece : tsm::str::Split(text, separator, true)) {
        tsm::str::Trim(piece, "\r\n\t ");
        // Since several readers add the same names, this check keeps the list free of repeats.
        if (piece.empty() || CDBFuncsFormat::IsMetadataInList(piece, list)) continue;
        auto value = std::make_unique<CDBMetadata>();
        value->Data = piece;
        list.push_back(std::move(value));
    }
}

// The bytes are copied because the tag's own data goes away with the file object when the reader
// returns. Empty data keeps the cover held so far; other data replaces it.
void CTagLibHelper::HoldCover(const TagLib::ByteVector& data) {
    if (data.isEmpty()) return;
    m_Cover.assign(data.begin(), data.end());
}
