#pragma once

#include <cstddef>

// A block of address space that holds no memory until parts of it are committed, so that a
// buffer can grow in place up to a size known only roughly.
inline constexpr std::size_t kCommitStep = std::size_t{2} << 20; // a large page
// Address space for size bytes (a multiple of kCommitStep); nullptr when the system refuses it.
// Where the system has large pages, they are asked for.
char* ReserveAddressSpace(std::size_t size);
// Makes [at, at + size) of a reservation memory to read and write, at a multiple of kCommitStep
// from its start; false when the system has no memory for it.
bool CommitAddressSpace(char* at, std::size_t size);
// Gives back the memory of [at, at + size), committed before, keeping its address space: what
// was there is gone, and the range is inaccessible until it is committed again.
void DecommitAddressSpace(char* at, std::size_t size);
// Gives back a whole reservation.
void ReleaseAddressSpace(char* at, std::size_t size);
