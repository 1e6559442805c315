#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property is a finding: libFuzzer saves the input that caused the abort.
inline void fuzzCheck(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}
