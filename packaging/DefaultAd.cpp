// Writes the default ad file that the package ships beside the program: the ad of a first start
// that names the installed template, so that the first Generate Ad works without a choice.
// bidloom_default_ad TEMPLATE_PATH OUTPUT_FILE

#include "core/ad/AdFields.h"
#include "core/ad/AdFile.h"
#include "core/io/AdFileIo.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: bidloom_default_ad TEMPLATE_PATH OUTPUT_FILE\n", stderr);
        return 2;
    }
    AdFields fields;
    fields[TextField::edTemplate] = argv[1];
    if (!WriteAdFileBytes(argv[2], EncodeAdFile(fields))) {
        std::fprintf(stderr, "bidloom_default_ad: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
