#include "core/io/AdFileIo.h"

#include "core/io/FileStreams.h"
#include "core/io/OutputFile.h"

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Reads from fd until the limit is passed or the file ends.
AdFileBytes readLimited(int fd)
{
    using Status = AdFileBytes::Status;
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        std::size_t(info.st_size) > kAdFileSizeLimit)
        return {Status::TooLarge, {}};
    // One byte past the limit tells a file that is too large; a device such as /dev/zero never
    // ends, and the size of a pipe is not known before it is read.
    AdFileBytes result{Status::Read, {}};
    FdSource source(fd);
    // Left uncleared: an ad file is a few hundred bytes, and clearing the piece was a fifth of
    // the instructions of a small generate.
    constexpr std::size_t kPiece = std::size_t{64} * 1024;
    const std::unique_ptr<char[]> chunk(new char[kPiece]);
    while (result.bytes.size() <= kAdFileSizeLimit) {
        const std::size_t want = std::min(kPiece, kAdFileSizeLimit + 1 - result.bytes.size());
        const std::optional<std::size_t> got = source.read(chunk.get(), want);
        if (!got)
            return {};
        if (*got == 0)
            break;
        result.bytes.append(chunk.get(), *got);
    }
    if (result.bytes.size() > kAdFileSizeLimit)
        return {Status::TooLarge, {}};
    return result;
}

} // namespace

AdFileBytes ReadAdFileBytes(const std::string& path)
{
    const UniqueFd fd = OpenForReading(path);
    return fd.isOpen() ? readLimited(fd.get()) : AdFileBytes();
}

bool WriteAdFileBytes(const std::string& path, std::string_view bytes)
{
    NamedOutput file(path, {DeviceRule::Refuse, Durability::OnDisk});
    return !file.refusal() && file.write(bytes) &&
           std::move(file).finish().result == OutputResult::Written;
}

AdFileRead ReadAdFile(const std::string& path, std::string_view name, AdFields& fields,
                      AdFileKinds kinds)
{
    const UniqueFd fd = kinds == AdFileKinds::Any              ? OpenForReading(path)
                        : kinds == AdFileKinds::RegularNotLink ? OpenRegularFile(path, O_NOFOLLOW)
                                                               : OpenRegularFile(path);
    const AdFileBytes read = fd.isOpen() ? readLimited(fd.get()) : AdFileBytes();
    const AdFileLoad status = read.status == AdFileBytes::Status::TooLarge ? AdFileLoad::TooLarge
                              : read.status != AdFileBytes::Status::Read
                                  ? AdFileLoad::Unreadable
                                  : ApplyAdFile(read.bytes, fields);
    return {status, AdFileLoadMessage(status, name)};
}

std::optional<Message> SaveAdFile(const std::string& path, std::string_view name,
                                  const AdFields& fields)
{
    if (WriteAdFileBytes(path, EncodeAdFile(fields)))
        return std::nullopt;
    return messages::unableToSave(name);
}
