#pragma once

#include "core/io/OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// A tag for each of many files, found by the file's FileId, in little memory however many there
// are: a batch of a million named ads keeps one of these.
//
// The files and their tags are kept in the order they came, 24 bytes each, in an unnamed
// temporary file (std::tmpfile) written a block at a time. In memory stays only an index of four
// bytes a slot: the place of a file's record in that order and eight bits of its id's hash. A
// slot whose bits match is confirmed against its record, read back from the temporary file, so
// a file is found exactly; one that differs is found not to be there, with a record read for
// about one look in ten. The index grows by a quarter, built again from the records, so that the
// old and the new never stand in memory together.
//
// Where no temporary file can be made or written, or past 16 million files, the files from then
// on are kept whole in memory instead. Should the temporary file fail to be read back while the
// index grows, the files of the records that could not be read are no longer found.
class FileTags
{
public:
    // A slot holds the place + 1 in 24 bits, and 0 is an empty slot.
    static constexpr std::size_t kMaxIndexed = (std::size_t{1} << 24) - 2;

    // indexed: how many files the index takes before the next are kept whole; less than the
    // largest only to show that change in a test.
    explicit FileTags(std::size_t indexed = kMaxIndexed);
    ~FileTags();
    FileTags(const FileTags&) = delete;
    FileTags& operator=(const FileTags&) = delete;

    // A file added again keeps its first tag.
    void add(FileId id, std::size_t tag);
    std::optional<std::size_t> find(FileId id) const;
    std::size_t size() const { return count_ + whole_.size(); }

private:
    struct Record
    {
        std::uint64_t device;
        std::uint64_t inode;
        std::uint64_t tag;
    };
    struct CloseFile
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    static std::uint64_t hashOf(FileId id);
    std::size_t home(std::uint64_t hash) const;
    void insert(std::uint64_t hash, std::uint32_t place);
    std::optional<Record> record(std::size_t place) const;
    bool writeBlock();
    void rebuild(std::size_t slots);

    std::vector<std::uint32_t> slots_; // 0 empty, else the hash's top byte and place + 1
    std::size_t indexed_;
    std::size_t count_ = 0; // records indexed
    std::unique_ptr<std::FILE, CloseFile> file_;
    std::size_t onDisk_ = 0;      // the first records, in the file
    std::vector<Record> pending_; // the records after those
    bool full_ = false;           // no temporary file, or it took no more
    mutable bool readLast_ = false;
    // The files that the index does not hold.
    std::unordered_map<FileId, std::size_t, FileIdHash> whole_;
};
