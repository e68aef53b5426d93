/*
 * Keeps a process-wide table from picture id to the address and size of its bytes, which one mutex
 * guards for both registration and lookup.
 */
#include "core/Analysis/ImageResources.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct Table {
    std::mutex lock;
    std::map<unsigned short, std::pair<const unsigned char*, size_t>> pictures;
};

Table& Resources() {
    static Table table;
    return table;
}

}  // namespace

void CImageResources::Add(unsigned short id, const unsigned char* data, size_t size) {
    Table& table = Resources();
    std::lock_guard<std::mutex> guard(table.lock);
    // Adding an id again replaces its earlier entry.
    table.pictures[id] = {data, size};
}

bool CImageResources::Find(unsigned short id, const unsigned char*& data, size_t& size) {
    Table& table = Resources();
    std::lock_guard<std::mutex> guard(table.lock);
    const auto found = table.pictures.find(id);
    // An unknown id leaves both output arguments unchanged.
    if (found == table.pictures.end()) return false;
    data = found->second.first;
    size = found->second.second;
    return true;
}
