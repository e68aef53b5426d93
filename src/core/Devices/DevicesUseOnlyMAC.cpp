/*
 * Caches one database flag in atomics, without a lock, and reads it again once the lifetime has
 * run out.
 */
#include "core/Devices/DevicesUseOnlyMAC.h"

#include <chrono>

#include "core/Database/Config/DBConfig.h"

bool CDevicesUseOnlyMAC::Get(CDBConfig* db) {
    const long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const long long read = m_Read.load(std::memory_order_acquire);
    if (read != 0 && now - read < m_LifetimeMs.load(std::memory_order_relaxed))
        return m_Value.load(std::memory_order_relaxed);
    const bool value = db->GetUseOnlyMAC();
    m_Value.store(value, std::memory_order_relaxed);
    // Stored after the value with release order, paired with the acquire load above, so whoever
    // sees this time also sees the value.
    m_Read.store(now, std::memory_order_release);
    return value;
}
