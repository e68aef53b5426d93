/*
 * Passes the text of a child process on to the owner's AppendOutput; without an owner the text is
 * dropped.
 */
#include "core/Analysis/FfmpegRedirector.h"

#include "core/Analysis/FFmpegHelper.h"

CFfmpegRedirector::~CFfmpegRedirector() { StopChildProcess(); }

void CFfmpegRedirector::OnChildOutput(const char* text) {
    if (m_Owner) m_Owner->AppendOutput(text);
}

void CFfmpegRedirector::OnChildError(const char* text) {
    OnChildOutput("\r\nError message: ");
    OnChildOutput(text);
}
