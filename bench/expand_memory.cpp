// Expands a template held in memory with a fixed ad, fed in the chunks a file is read in, and
// prints the best time of several runs in milliseconds: the engine's own share of a generate,
// without reading or writing files, steady enough to compare two ways of scanning on a busy
// machine. usage: expand_memory TEMPLATE [RUNS]
#include "core/template/TemplateExpander.h"
#include "core/template/ValueList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: expand_memory TEMPLATE [RUNS]\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string templ{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file) {
        std::fprintf(stderr, "expand_memory: cannot read %s\n", argv[1]);
        return 1;
    }
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 15;
    // Every key that the benchmarks' templates name holds a value, as in samples/lamp.bdl.
    AdFields fields;
    fields[TextField::EdItemTitle] = "Vintage brass desk lamp from a Paris caf\xe9";
    fields[TextField::EdItemSubTitle] = "Rewired, with its dimmer";
    fields[TextField::EdImage2] = "samples/lamp-dimmer.jpg";
    const ValueList values = MakeValueList(fields);

    double best = 0;
    std::size_t written = 0;
    for (int run = 0; run < runs; ++run) {
        written = 0;
        OutputBuffer out([&written](std::string_view bytes) {
            written += bytes.size();
            return true;
        });
        TemplateScanner scanner(values, out, [] {});
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < templ.size(); at += kTemplateChunkSize)
            scanner.feed(std::string_view(templ).substr(at, kTemplateChunkSize));
        out.flush();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = run == 0 ? took.count() : std::min(best, took.count());
    }
    std::printf("%.2f ms, %zu bytes out\n", best, written);
    return 0;
}
