/*
 * Builds a renderer profile and compiles its recognition patterns, each into the regex object that
 * the matching Matches method searches with.
 */
#include "core/Devices/Device.h"

#include <utility>

#include "core/Devices/DevicesLog.h"

CDevice::CDevice(std::string id, int deviceType) {
    ID = std::move(id);
    type = deviceType;
}

void CDevice::CompilePatterns() {
    Compile(m_UserAgent, useragent);
    Compile(m_XAVClient, xavclient);
    Compile(m_Model, IdentityModel);
    Compile(m_Name, IdentityName);
}

void CDevice::Compile(tsm::Pcre2Regex& regex, const std::string& pattern) {
    // An empty pattern leaves its regex uncompiled; Matches tests for that before it searches.
    if (pattern.empty()) return;
    std::string error;
    if (!regex.Compile(pattern, true, &error))
        DEVICES_LOG(SEVERE, "CDevice::CompilePatterns", "Failed to put_Pattern: %s (device %s: %s)", pattern.c_str(),
                    ID.c_str(), error.c_str());
}
