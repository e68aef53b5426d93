#pragma once
// Collects the output of one run of the ffmpeg program for the helper that runs it.

#include "platform/os/Redirector.h"

class CFFmpegHelper;

class CFfmpegRedirector : public CRedirector {
public:
    CFfmpegRedirector() = default;
    // Stops the reader here, while the owner pointer is still this object's.
    ~CFfmpegRedirector() override;

    void SetOwner(CFFmpegHelper* owner) { m_Owner = owner; }

    void OnChildOutput(const char* text) override;
    // Errors of the runner become part of the output, behind a marker.
    void OnChildError(const char* text) override;

private:
    CFFmpegHelper* m_Owner = nullptr;
};
