#pragma once
// The UseOnlyMAC setting as recognition reads it: from the configuration file at
// most once in a short while, since every request needs it and it rarely changes.

#include <atomic>

class CDBConfig;

class CDevicesUseOnlyMAC {
public:
    bool Get(CDBConfig* db);
    void SetLifetime(int milliseconds) {
        m_LifetimeMs.store(milliseconds);
        m_Read.store(0);
    }

private:
    std::atomic<long long> m_LifetimeMs{2000};
    std::atomic<long long> m_Read{0};  // steady-clock milliseconds of the last read; 0 none
    std::atomic<bool> m_Value{false};
};
