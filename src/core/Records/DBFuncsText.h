#pragma once
// Small text helpers with vocabulary other parts depend on: the temporary
// subtitle file name, subtitle type names, sample widths, percent-encoding for
// the online services, the charset names of code pages, the clean-up of a file
// title before an online search, and merging metadata lists.

#include <string>

#include "core/Records/DBRecords.h"

class CDBFuncsText {
public:
    // "TSM_<file id>_<stream id>.tsms" in the process's private temporary folder;
    // "" when there is no temporary folder.
    static std::string GetTempSubtitlePath(long long fileID, long long streamID);
    // The name of one subtitle type bit ("SRT", "SMI" ...); "" for anything else.
    static std::string GetSubtitleTypeName(int type);
    // Bits of an FFmpeg sample format number: 8, 16 or 32 for the integer formats, else -1.
    static int GetBitsPerSample(int sampleFormat);

    static bool IsMetadataIDInList(long long id, const CDBMetadataList& list);

    // Every byte but A-Z, a-z, 0-9 and - . _ ~ as %XX (upper-case hex).
    static std::string URLEncode(const std::string& text);
    // The charset name the encoder accepts for a Windows code page; "ISO-8859-1"
    // for any page it does not know.
    static std::string GetCodepageName(int codePage);

    // The title without release tags, bracketed parts, year, language and picture
    // size, with blanks for "_" and ".", as an online movie search wants it.
    static std::string GetCleanTitle(std::string title);

    // Appends to the target, as new records with ID and DataType 0, each value of
    // the source it does not hold yet (ASCII case ignored; empty values never).
    static void MergeMetadataLists(CDBMetadataList& target, const CDBMetadataList& source);
};
