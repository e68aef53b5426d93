#include "core/Transcoder/TranscoderRedirector.h"

#include <string>

#include "core/Transcoder/ThreadTranscoder.h"

void CTranscoderRedirector::OnChildOutput(const char* text) {
    if (CThreadTranscoder* owner = m_Owner.load()) owner->SetOutput(text);
}

void CTranscoderRedirector::OnChildError(const char* text) {
    // Runner errors land in the transcode's output text, where its loop looks for them.
    OnChildOutput((std::string("\r\nError message: ") + text).c_str());
}
