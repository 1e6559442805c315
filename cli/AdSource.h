#pragma once

#include "cli/Console.h"
#include "core/ad/AdFields.h"

#include <optional>
#include <string>

// Where a command's ad and template come from. Writing the ad: cli/AdOutput.h.

// The ad of an ad file: the window's initial values, filled by the file as Load Ad fills them
// (either format). A file that cannot be read or is damaged is reported on standard error.
std::optional<AdFields> LoadAd(const std::string& path);

// A template as the commands open it: the file, found as Generate Ad finds it (a relative path
// that names nothing from the current folder is taken from the program's folder), and the path
// as the user gave it, which the messages show.
struct NamedTemplate
{
    std::string path; // the file system's bytes
    std::string name; // Windows-1252
};

// The template named on the command line.
NamedTemplate TemplateNamed(const std::string& argument);
// The template the ad file names, as the window's template box names it once the ad is loaded.
NamedTemplate TemplateOfAd(const AdFields& fields);
