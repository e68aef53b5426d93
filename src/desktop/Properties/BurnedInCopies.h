#pragma once
// The transcoded versions that carry burned-in subtitles for a device. When the
// device stops burning subtitles in, every file it had such a version of loses
// all its transcoded versions (of every device): their rows, so the next request
// builds them again, and their files in the transcoding folder. A busy file is
// waited for, so the files go on a thread of their own under a progress dialog
// that can be cancelled; a copy still being written has its transcode stopped.
#include <string>
#include <vector>

class CTranscodedFileEraser;

class CBurnedInCopies {
public:
    static constexpr unsigned kProgressText = 61864;

    CBurnedInCopies() = delete;
    // The rows on the calling thread's connections, then the files under the
    // progress over the active window; the number of files whose versions were dropped.
    static int Delete(long long deviceID, const CTranscodedFileEraser& eraser);
    // The rows alone; the copies to delete and the folder they are in.
    static int TakeRows(long long deviceID, std::vector<std::string>& copies, std::string& folder);
};
