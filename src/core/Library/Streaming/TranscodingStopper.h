#pragma once
// Whoever runs the transcodes and wants to hear at once that one of them is no
// longer wanted. The request itself is the Transcoding row's Status 6, which the
// caller has already written; the stopper only saves the wait for its next look.

class CTranscodingStopper {
public:
    virtual ~CTranscodingStopper() = default;
    virtual void StopTranscoding(long long transcodingID) = 0;
};
