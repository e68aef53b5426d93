#pragma once
// The transcoded versions that carry burned-in subtitles for a device. When the
// device stops burning subtitles in, every file it had such a version of loses
// all its transcoded versions (of every device): their rows, so the next request
// builds them again, and their files in the transcoding folder.
class CTranscodedFileEraser;

class CBurnedInCopies {
public:
    CBurnedInCopies() = delete;
    // On the calling thread's connections; the number of files whose versions were dropped.
    static int Delete(long long deviceID, const CTranscodedFileEraser& eraser);
};
