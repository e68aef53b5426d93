/*
 * Asks the kernel to page out the loadable segments of each library whose name was not yet known
 * at program start. The names are collected during static initialization, and a later walk over
 * the loaded objects is compared with them.
 */
#include "platform/os/LibraryPageOut.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>

#ifndef MADV_PAGEOUT
#define MADV_PAGEOUT 21
#endif

namespace tsm::os {

namespace {

std::set<std::string> LoadedLibraries() {
    std::set<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name ? info->dlpi_name : "");
            return 0;
        },
        &names);
    return names;
}

// Taken while the program starts, before any library is opened by name.
const std::set<std::string> s_StartLibraries = LoadedLibraries();

}  // namespace

void PageOutLibrariesLoadedLater() {
    // The loader's lock is held through the walk: no library goes away under it.
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name ? info->dlpi_name : "";
            // The main program is reported with an empty name, so it is skipped here.
            if (!*name || s_StartLibraries.count(name) != 0) return 0;
            const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || segment.p_memsz == 0) continue;
                // madvise needs a page-aligned start, so the range is widened to whole pages: with
                // 4096-byte pages, 0x1234 to 0x1334 becomes 0x1000 to 0x2000.
                const uintptr_t start = (info->dlpi_addr + segment.p_vaddr) & ~(page - 1);
                const uintptr_t end = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz + page - 1) & ~(page - 1);
                ::madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT);
            }
            return 0;
        },
        nullptr);
}

}  // namespace tsm::os
