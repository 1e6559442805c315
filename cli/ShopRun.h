#pragma once

#include "cli/AdSource.h"
#include "core/template/SharedTexts.h"

#include <optional>
#include <string>

// bidloom-cli batch of a folder of ad files: the whole shop regenerated at once.
struct ShopOptions
{
    std::string adsPath;                // the folder of .bdl and .lwk files
    std::string outPath;                // DIR, where each ad's NAME.htm goes
    std::optional<NamedTemplate> templ; // -t, for every ad; else each ad's own
    SharedTexts* texts = nullptr;
    std::string textsPath; // their folder, which no output may be
    bool check = false;    // the marketplace's checks on every ad
    bool diff = false;     // a unified diff of every ad that changed
    std::optional<std::string> reportPath;
    std::optional<std::string> revisePath;
};

// Each ad file, in the order of its name, expanded with its template and the shared texts into
// DIR, whole or not at all as batch writes; an ad whose bytes are those DIR holds already is
// not written again, and each that changed is told on standard output. A bad ad is told with its
// path and the others go on. The exit status: 1 when any ad failed or, with check, any has an
// error.
int RunShop(const ShopOptions& options);
