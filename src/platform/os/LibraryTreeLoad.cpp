#include "platform/os/LibraryTreeLoad.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace tsm::os {

namespace {

// Deeper trees than this are left to the loader.
constexpr int kMaxDepth = 32;

// The folders a bare soname is looked for in: the ones the loader reports for the
// program (LD_LIBRARY_PATH, run path, the system folders) and the C library's own,
// where a distribution's libraries live (its cache is not read).
std::vector<std::string> NeededSearchFolders() {
    std::vector<std::string> folders = LoaderSearchFolders();
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&::dlopen), &info) && info.dli_fname) {
        std::string own = info.dli_fname;
        const size_t slash = own.rfind('/');
        if (slash != std::string::npos) folders.push_back(own.substr(0, slash));
    }
    return folders;
}

// A mapped file, read only.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            void* data = ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                m_Data = static_cast<const unsigned char*>(data);
                m_Size = static_cast<size_t>(status.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (m_Data) ::munmap(const_cast<unsigned char*>(m_Data), m_Size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The object of type T at `offset`, or null when it does not lie inside the file.
    template <class T>
    const T* At(uint64_t offset, uint64_t count = 1) const {
        if (!m_Data || count == 0 || offset > m_Size || (m_Size - offset) / sizeof(T) < count) return nullptr;
        return reinterpret_cast<const T*>(m_Data + offset);
    }
    size_t Size() const { return m_Size; }

private:
    const unsigned char* m_Data = nullptr;
    size_t m_Size = 0;
};

// The file offset of a virtual address, through the loadable segments.
bool FileOffset(const Elf64_Phdr* segments, int count, uint64_t address, uint64_t& offset) {
    for (int i = 0; i < count; ++i) {
        const Elf64_Phdr& segment = segments[i];
        if (segment.p_type != PT_LOAD || address < segment.p_vaddr || address - segment.p_vaddr >= segment.p_filesz)
            continue;
        offset = segment.p_offset + (address - segment.p_vaddr);
        return true;
    }
    return false;
}

// The DT_NEEDED names of a 64-bit ELF file of this machine; none for anything else.
std::vector<std::string> NeededLibraries(const std::string& path) {
    std::vector<std::string> needed;
    MappedFile file(path);
    const auto* header = file.At<Elf64_Ehdr>(0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_phentsize != sizeof(Elf64_Phdr))
        return needed;
    const auto* segments = file.At<Elf64_Phdr>(header->e_phoff, header->e_phnum);
    if (!segments) return needed;
    const Elf64_Dyn* dynamic = nullptr;
    uint64_t dynamicCount = 0;
    for (int i = 0; i < header->e_phnum; ++i) {
        if (segments[i].p_type != PT_DYNAMIC) continue;
        dynamicCount = segments[i].p_filesz / sizeof(Elf64_Dyn);
        dynamic = file.At<Elf64_Dyn>(segments[i].p_offset, dynamicCount);
    }
    if (!dynamic) return needed;
    uint64_t stringsAddress = 0, stringsSize = 0;
    std::vector<uint64_t> names;
    for (uint64_t i = 0; i < dynamicCount && dynamic[i].d_tag != DT_NULL; ++i) {
        if (dynamic[i].d_tag == DT_NEEDED) names.push_back(dynamic[i].d_un.d_val);
        if (dynamic[i].d_tag == DT_STRTAB) stringsAddress = dynamic[i].d_un.d_ptr;
        if (dynamic[i].d_tag == DT_STRSZ) stringsSize = dynamic[i].d_un.d_val;
    }
    uint64_t stringsOffset = 0;
    if (!FileOffset(segments, header->e_phnum, stringsAddress, stringsOffset)) return needed;
    const char* strings = file.At<char>(stringsOffset, stringsSize);
    if (!strings) return needed;
    for (uint64_t name : names) {
        if (name >= stringsSize) continue;
        const size_t length = ::strnlen(strings + name, stringsSize - name);
        if (length > 0 && length < stringsSize - name) needed.emplace_back(strings + name, length);
    }
    return needed;
}

class TreeLoad {
public:
    explicit TreeLoad(int mode) : m_Mode(mode), m_Folders(NeededSearchFolders()) {}

    // Maps the needed libraries of `library` that the process does not hold yet,
    // deepest first.
    void LoadNeeded(const std::string& library, int depth) {
        if (depth > kMaxDepth) return;
        const std::string path = Find(library);
        if (path.empty()) return;
        for (const std::string& name : NeededLibraries(path)) {
            if (!m_Seen.insert(name).second || Loaded(name)) continue;
            LoadNeeded(name, depth + 1);
            // Kept mapped when the handle goes: the library that needs it holds it then.
            if (void* handle = ::dlopen(name.c_str(), m_Mode | RTLD_NODELETE)) ::dlclose(handle);
        }
    }

private:
    static bool Loaded(const std::string& soname) {
        void* handle = ::dlopen(soname.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle) return false;
        ::dlclose(handle);
        return true;
    }

    std::string Find(const std::string& library) const {
        if (library.find('/') != std::string::npos) return library;
        for (const std::string& folder : m_Folders) {
            std::string path = folder + "/" + library;
            if (::access(path.c_str(), R_OK) == 0) return path;
        }
        return {};
    }

    int m_Mode;
    std::vector<std::string> m_Folders;
    std::set<std::string> m_Seen;
};

}  // namespace

const std::vector<std::string>& LoaderSearchFolders() {
    // Never destroyed: a load on a thread of its own may still ask while the process exits.
    static const auto* folders = new std::vector<std::string>([] {
        std::vector<std::string> found;
        void* program = ::dlopen(nullptr, RTLD_NOW);
        Dl_serinfo size{};
        if (program && ::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
            auto* info = static_cast<Dl_serinfo*>(std::malloc(size.dls_size));
            if (info && ::dlinfo(program, RTLD_DI_SERINFOSIZE, info) == 0 &&
                ::dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
                for (unsigned i = 0; i < info->dls_cnt; ++i) found.emplace_back(info->dls_serpath[i].dls_name);
            }
            std::free(info);
        }
        if (program) ::dlclose(program);
        return found;
    }());
    return *folders;
}

void* OpenLibraryTree(const std::string& library, int mode) {
    TreeLoad(mode).LoadNeeded(library, 0);
    return ::dlopen(library.c_str(), mode);
}

}  // namespace tsm::os
