#pragma once

#include "cli/CommandLine.h"
#include "core/io/SharedTextFolder.h"

#include <memory>

// --texts FOLDER, of generate, check and batch: the folder of the seller's shared texts, else the
// user's own (DefaultSharedTextsFolder).
inline constexpr commandline::Option kTextsOption{
    "", "texts",
    "The folder of shared texts, one NAME.htm each, that {TEXT NAME} puts in (else the user's "
    "own: ~/.local/share/bidloom/texts).",
    "FOLDER"};

// The shared texts the command line names, what is wrong in their folder told on standard error
// as it is found; nothing, with its message told, when a folder named by --texts is none.
std::unique_ptr<SharedTextFolder> SharedTextsOf(const commandline::Parser& parser);
