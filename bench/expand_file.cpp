// Expands a template file into an output file with a fixed ad, through the same engine as
// Generate Ad, so that its speed and memory can be set against a plain copy of the same file.
#include "core/io/FileStreams.h"
#include "core/io/OpenToRead.h"
#include "core/io/UniqueFd.h"
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"

#include <cstdio>
#include <fcntl.h>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: expand_file TEMPLATE OUT\n");
        return 2;
    }
    AdFields fields;
    fields[TextField::EdItemTitle] = "Brass desk lamp, 1950s";
    fields[TextField::EdItemSubTitle] = "Working, original shade";
    fields[TextField::EdDescription] = "Solid brass.\r\nRewired in 2024.\r\nShips insured.";
    fields[TextField::EdImage1] = "https://img.example.com/lamp1.jpg";
    const ValueList values = MakeValueList(fields);

    const UniqueFd in = OpenToReadAnyKind(argv[1]);
    const UniqueFd out(::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!in.isOpen() || !out.isOpen()) {
        std::fprintf(stderr, "expand_file: cannot open the files\n");
        return 1;
    }
    FdSource source(in.get());
    FdSink sink(out.get());
    const auto status = ExpandTemplate(values, source, sink, [] {});
    return status == ExpandStatus::Ok ? 0 : 1;
}
