// Library totals (one row, kept current by the triggers), play counts, and the
// library entry that stands for a DVD title.
#include <cstdio>

#include "core/Analysis/DVD.h"
#include "core/Analysis/DVDFiles.h"
#include "core/Database/Main/DB.h"
#include "core/Records/DBLog.h"
#include "platform/runtime/OleDateTime.h"
#include "platform/runtime/PathUtil.h"
#include "platform/runtime/StringUtil.h"
#include "platform/runtime/Tick.h"

// Reads the totals, changes play counts, and fills a file record from the longest title of a DVD
// folder. The totals and play counts are single statements that stand alone. ProcessSpecial is a
// chain: RequestedTitleSet reads a title set from the file name, FindLongestTitle picks the
// longest angle within it or on the whole disc, and the numbers found give the names of the index
// and video files to look for. The video file is then analysed, and the disc's own values are
// written over the result.
void CDB::GetTotals(int& videos, int& photos, int& music, int& folders, long long& duration, long long& size) {
    const long long start = tsm::GetTickCount64();
    {
        // Without a row the caller's variables keep what they held. The block ends the statement's
        // life before the clock is read again, so its cleanup counts in the time logged.
        tsm::db::Statement read = Query("SELECT * FROM Totals LIMIT 1");
        if (read.StepRow()) {
            videos = read.Int(0);
            // The table keeps music before photos, the reverse of the parameters.
            music = read.Int(1);
            photos = read.Int(2);
            folders = read.Int(3) - 1;  // the root is not shown
            duration = read.Int64(4);
            size = read.Int64(5);
        }
    }
    const long long elapsed = tsm::GetTickCount64() - start;
    if (elapsed > 0) DB_LOG(FINEST, "CDB::GetTotals", "GetTotals took: %ld ms", static_cast<long>(elapsed));
}

void CDB::IncrementPlayCount(long long fileID) {
    tsm::db::Statement update = Query("UPDATE Files SET PlayCount=PlayCount+1, DateLastPlayed=?2 WHERE ID=?1");
    update.BindInt64(1, fileID).BindDouble(2, tsm::OleDateTime::GetCurrentTime().Value()).Step();
}

void CDB::ResetPlayCount(long long fileID) {
    Execute("UPDATE Files SET PlayCount=0, DateLastPlayed=0 WHERE ID=?1", {fileID});
}

// The condition leaves files with a count of zero unwritten, so no update trigger runs for them.
void CDB::ResetAllPlayCounts() { Execute("UPDATE Files SET PlayCount=0, DateLastPlayed=0 WHERE PlayCount>0", {}); }

namespace {

// The title set a "VTS_nn..." name asks for; 0 for VIDEO_TS.IFO or any other name.
int RequestedTitleSet(const std::string& name) {
    // At least one character must follow the prefix. Up to two digits are read: "VTS_03_1.VOB"
    // gives 3, "VTS_1_0.IFO" gives 1, and "VTS_00_0.IFO" gives 0, which asks for the whole disc.
    if (name.size() < 5 || !tsm::str::EqualsNoCase(name.substr(0, 4), "VTS_")) return 0;
    int number = 0;
    for (size_t i = 4; i < name.size() && i < 6 && name[i] >= '0' && name[i] <= '9'; ++i)
        number = number * 10 + (name[i] - '0');
    return number;
}

// The longest angle of the disc, or of one title set when one is asked for.
struct LongestTitle {
    double seconds = 0.0;
    // Stays 0 when no angle was chosen, which ProcessSpecial takes as failure.
    int titleSet = 0;
    int title = 0;
    long long size = 0;
};

// Only a strictly longer angle replaces the choice, so the first of equal ones wins and one with a
// time of 0 is not chosen. The size is that of the whole movie entry, not of the angle.
LongestTitle FindLongestTitle(const CDVD::CDVD& dvd, int requested) {
    LongestTitle longest;
    for (const auto& movie : dvd.GetMovies()) {
        if (requested > 0 && movie->GetTitleSetNumber() != requested) continue;
        for (const CDVD::CTitle& title : movie->Titles)
            for (const CDVD::CAngle& angle : title.Angles)
                if (angle.PlaybackTime > longest.seconds) {
                    longest.seconds = angle.PlaybackTime;
                    longest.titleSet = movie->GetTitleSetNumber();
                    longest.title = title.GetVOBNumber();
                    longest.size = movie->GetSize();
                }
    }
    return longest;
}

}  // namespace

bool CDB::ProcessSpecial(const std::string& path, int subtype, CDBItemFile* file, int& externalType,
                         std::string& externalPath) {
    if (subtype != 12) return false;
    std::string name = path;
    tsm::path::StripPath(name);
    const int requested = RequestedTitleSet(name);
    std::string folder = path;
    tsm::path::RemoveFileSpec(folder);

    std::string discName;
    LongestTitle longest;
    {
        CDVD::CDVD dvd;
        if (dvd.SetPath(folder) && dvd.ReadVideoManager()) {
            dvd.ReadTitleSets();
            discName = dvd.GetName();
            longest = FindLongestTitle(dvd, requested);
        }
    }
    // Reached with 0 when the disc cannot be read, when it lacks the requested set, or when no
    // angle has a playing time.
    if (longest.titleSet < 1) return false;

    // The disc's files are found ignoring case, as the reader finds them; a missing
    // one is reported under the name it should have.
    const CDVD::CFolderListing listing(folder);
    const auto expected = [&](const std::string& fileName) {
        std::string path = folder;
        tsm::path::Append(path, fileName);
        return path;
    };
    // Title set 3 gives "VTS_03_0.IFO" here, and with title number 1 the video file is
    // "VTS_03_1.VOB".
    const std::string indexName = tsm::str::Format("VTS_%02d_0.IFO", longest.titleSet);
    const std::string indexPath = listing.Find(indexName);
    if (indexPath.empty()) {
        DB_LOG(SEVERE, "CDB::ProcessSpecial", "Index file missing: %s", expected(indexName).c_str());
        return false;
    }
    const std::string videoName = tsm::str::Format("VTS_%02d_%d.VOB", longest.titleSet, longest.title);
    const std::string videoPath = listing.Find(videoName);
    if (videoPath.empty()) {
        DB_LOG(SEVERE, "CDB::ProcessSpecial", "Video file missing: %s", expected(videoName).c_str());
        return false;
    }

    if (!AnalyseFile(videoPath, 11, false, file)) {
        DB_LOG(SEVERE, "CDB::ProcessSpecial", "Unable to retrieve file information: %s", videoPath.c_str());
        return false;
    }
    // These members are set after AnalyseFile so that they replace what it found in the one video
    // file. The sort title goes without the suffix added to the title below.
    file->Title = discName;
    file->SortTitle = discName;
    file->Title += requested > 0 ? tsm::str::Format(" (title %d)", longest.titleSet) : std::string(" (main title)");
    file->Subtype = 12;
    // Whole microseconds, with any fraction cut off: 5400.5 seconds become 5400500000.
    file->Duration = static_cast<long long>(longest.seconds * 1000 * 1000);
    file->FileSize = longest.size;
    // The two external outputs are set only on success; a failure leaves them as the caller passed
    // them.
    externalType = 32;
    externalPath = indexPath;
    return true;
}
