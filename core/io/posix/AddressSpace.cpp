#include "core/io/AddressSpace.h"

#include <cstdint>
#include <sys/mman.h>

char* ReserveAddressSpace(std::size_t size)
{
    // Inaccessible address space is charged to no one. A step more is taken so that the block
    // can start on a large page, which the system gives only whole.
    void* mapped = ::mmap(nullptr, size + kCommitStep, PROT_NONE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + kCommitStep - 1) & ~(kCommitStep - 1);
    if (aligned > begin)
        ::munmap(mapped, aligned - begin);
    if (const std::uintptr_t end = aligned + size; end < begin + size + kCommitStep)
        ::munmap(reinterpret_cast<void*>(end), begin + size + kCommitStep - end);
    // Advice only: where large pages are not given, small ones serve as well.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
}

bool CommitAddressSpace(char* at, std::size_t size)
{
    return ::mprotect(at, size, PROT_READ | PROT_WRITE) == 0;
}

void DecommitAddressSpace(char* at, std::size_t size)
{
    // Fresh inaccessible pages mapped over the old ones free them at once, as a reservation is;
    // where the system refuses, the pages are freed all the same, left to read as zeros.
    if (::mmap(at, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1,
               0) == MAP_FAILED)
        ::madvise(at, size, MADV_DONTNEED);
}

void ReleaseAddressSpace(char* at, std::size_t size)
{
    ::munmap(at, size);
}
