#include "core/io/AdFileIo.h"

#include "core/io/FileSystem.h"
#include "core/io/OpenToRead.h"
#include "core/io/OutputFile.h"
#include "core/io/ReadBytes.h"
#include "core/io/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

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
    std::optional<std::string> bytes = ReadUpTo(fd, kAdFileSizeLimit + 1);
    if (!bytes)
        return {};
    if (bytes->size() > kAdFileSizeLimit)
        return {Status::TooLarge, {}};
    return {Status::Read, std::move(*bytes)};
}

} // namespace

AdFileBytes ReadAdFileBytes(const std::string& path)
{
    const UniqueFd fd = OpenToReadAnyKind(path);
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
    const UniqueFd fd = kinds == AdFileKinds::Any ? OpenToReadAnyKind(path)
                        : kinds == AdFileKinds::RegularNotLink
                            ? OpenToReadRegularOnly(path, LinkRule::Refuse)
                            : OpenToReadRegularOnly(path);
    const AdFileBytes read = fd.isOpen() ? readLimited(fd.get()) : AdFileBytes();
    const AdFileLoad status = read.status == AdFileBytes::Status::TooLarge ? AdFileLoad::TooLarge
                              : read.status != AdFileBytes::Status::Read   ? AdFileLoad::Unreadable
                              : IsOtherProgramsFile(read.bytes) ? AdFileLoad::OtherProgramsFile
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
