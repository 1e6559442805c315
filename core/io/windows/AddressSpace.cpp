#include "core/io/AddressSpace.h"

#include <windows.h>

char* ReserveAddressSpace(std::size_t size)
{
    return static_cast<char*>(::VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

bool CommitAddressSpace(char* at, std::size_t size)
{
    return ::VirtualAlloc(at, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void DecommitAddressSpace(char* at, std::size_t size)
{
    ::VirtualFree(at, size, MEM_DECOMMIT);
}

void ReleaseAddressSpace(char* at, std::size_t)
{
    ::VirtualFree(at, 0, MEM_RELEASE);
}
