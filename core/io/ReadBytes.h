#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Reading an open descriptor's bytes. SizeOf, ReserveLarge and ReadAt are each system's (in
// posix/FileStreams.cpp and windows/FileStreams.cpp), the rest shared (ReadBytes.cpp).

// Up to size bytes from where fd stands, fewer only at the end; nothing when reading failed.
std::optional<std::string> ReadUpTo(int fd, std::size_t size);
// Reads fd to its end.
std::optional<std::string> ReadToEnd(int fd);
// Room for capacity bytes in text, which a large buffer asks of the system in large pages: a
// page fault for each 4 KiB, each page charged and cleared apart, costs more than reading a
// page-cached template or expanding it does.
void ReserveLarge(std::string& text, std::size_t capacity);
// The size of an open file; nothing when it has none (a pipe).
std::optional<std::uint64_t> SizeOf(int fd);
// Up to size bytes at offset, fewer only at the end; nothing when reading failed.
std::optional<std::string> ReadAt(int fd, std::uint64_t offset, std::size_t size);
