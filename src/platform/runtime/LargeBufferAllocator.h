#pragma once
// An allocator for buffers of megabytes filled right after they are made (the
// rows and texts of a listing of 100k files): such a buffer is mapped on its own
// and asks for transparent huge pages, so filling it takes a page fault per two
// megabytes instead of one per four kilobytes, which on a virtual machine cost
// more than the filling. Smaller buffers come from the ordinary heap.

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace tsm {

template <typename T>
class LargeBufferAllocator {
public:
    using value_type = T;
    static constexpr size_t kLarge = size_t{2} << 20;

    LargeBufferAllocator() noexcept = default;
    template <typename U>
    LargeBufferAllocator(const LargeBufferAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        const size_t bytes = count * sizeof(T);
        if (bytes < kLarge) return static_cast<T*>(::operator new(bytes));
        void* mapped = ::mmap(nullptr, Mapped(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        // Only advice: without huge pages the buffer is an ordinary mapping.
        ::madvise(mapped, Mapped(bytes), MADV_HUGEPAGE);
        return static_cast<T*>(mapped);
    }

    void deallocate(T* buffer, size_t count) noexcept {
        const size_t bytes = count * sizeof(T);
        if (bytes < kLarge)
            ::operator delete(buffer);
        else
            ::munmap(buffer, Mapped(bytes));
    }

    template <typename U>
    bool operator==(const LargeBufferAllocator<U>&) const noexcept {
        return true;
    }

private:
    static size_t Mapped(size_t bytes) { return (bytes + kLarge - 1) / kLarge * kLarge; }
};

}  // namespace tsm
