// Writes the ad files that the package ships, as its program folder holds them once installed:
//   bidloom_package_ads default TEMPLATE_PATH OUTPUT_FILE
//     the default ad beside the program: a first start's ad that names the installed template,
//     so that the first Generate Ad works without a choice;
//   bidloom_package_ads sample PROGRAM_FOLDER INPUT_FILE OUTPUT_FILE
//     a sample, an ad file or a line file, whose pictures named relative to the program's folder
//     become file addresses in PROGRAM_FOLDER: installed, out.htm lies in the user's data folder,
//     from where a relative picture is not found. Every other byte stays as it is.

#include "core/ad/AdFields.h"
#include "core/ad/AdFile.h"
#include "core/io/AdFileIo.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

namespace {

constexpr TextField kPictureFields[] = {TextField::EdImage1, TextField::EdImage2,
                                        TextField::EdBckgndImage};

// A picture named from the program's folder: no scheme, not absolute, not empty.
bool relativePicture(std::string_view address)
{
    return !address.empty() && address.front() != '/' &&
           address.find(':') == std::string_view::npos;
}

// The file address of a path: every byte but the unreserved ones and the slashes
// percent-encoded.
std::string fileAddress(std::string_view path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string address = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') ||
            std::string_view("-._~/").find(c) != std::string_view::npos) {
            address += c;
        } else {
            address += '%';
            address += kHex[byte >> 4];
            address += kHex[byte & 0x0F];
        }
    }
    return address;
}

// A line file is the predecessor's format, which nothing writes: its picture lines are replaced
// where they stand, the line ends kept.
std::string replaceLines(const std::string& bytes, const std::map<std::string, std::string>& to)
{
    std::string out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\r', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        const auto found = to.find(line);
        out += found == to.end() ? line : found->second;
        const std::size_t ending = bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        out.append(bytes, end, ending);
        start = end + ending;
    }
    return out;
}

int sample(const std::string& folder, const std::string& input, const std::string& output)
{
    const AdFileBytes read = ReadAdFileBytes(input);
    AdFields fields;
    if (read.status != AdFileBytes::Status::Read ||
        ApplyAdFile(read.bytes, fields) != AdFileLoad::Loaded) {
        std::fprintf(stderr, "bidloom_package_ads: cannot read %s\n", input.c_str());
        return 1;
    }
    std::map<std::string, std::string> addresses;
    for (const TextField field : kPictureFields) {
        if (relativePicture(fields[field])) {
            addresses[fields[field]] = fileAddress(folder + '/' + fields[field]);
            fields[field] = addresses[fields[field]];
        }
    }
    const bool adFile = !read.bytes.empty() && read.bytes.front() == 'G';
    if (!WriteAdFileBytes(output,
                          adFile ? EncodeAdFile(fields) : replaceLines(read.bytes, addresses))) {
        std::fprintf(stderr, "bidloom_package_ads: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "default" && argc == 4) {
        AdFields fields;
        fields[TextField::edTemplate] = argv[2];
        if (!WriteAdFileBytes(argv[3], EncodeAdFile(fields))) {
            std::fprintf(stderr, "bidloom_package_ads: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (mode == "sample" && argc == 5)
        return sample(argv[2], argv[3], argv[4]);
    std::fputs("usage: bidloom_package_ads default TEMPLATE_PATH OUTPUT_FILE\n"
               "       bidloom_package_ads sample PROGRAM_FOLDER INPUT_FILE OUTPUT_FILE\n",
               stderr);
    return 2;
}
