#pragma once
// The child-process runner of a transcode: every piece of the encoder's output,
// and the runner's own error texts, go to the transcode that owns it.

#include <atomic>

#include "platform/os/Redirector.h"

class CThreadTranscoder;

class CTranscoderRedirector : public CRedirector {
public:
    CTranscoderRedirector() = default;
    // The owner's text must not be written to while the owner goes.
    ~CTranscoderRedirector() override { StopChildProcess(); }

    void SetOwner(CThreadTranscoder* owner) { m_Owner.store(owner); }

    void OnChildOutput(const char* text) override;
    void OnChildError(const char* text) override;

private:
    std::atomic<CThreadTranscoder*> m_Owner{nullptr};
};
