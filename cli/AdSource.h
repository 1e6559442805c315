#pragma once

#include "cli/Console.h"
#include "core/ad/AdFields.h"
#include "core/template/TemplateKeys.h"

#include <optional>
#include <string>
#include <string_view>

class ByteSink;
class SharedTexts;
struct Outcome;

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

// Expands the template into out, as Generate Ad expands it into out.htm, with its messages on
// standard error. out is opened by the caller, before the template, as out.htm is (null when it
// could not be); outName names it in the messages. False when the template or out could not be
// used. ReadAndWrite: out is a file, a device or a pipe, and a large template is read and
// written on threads beside the engine (ExpandTemplateFileOverlapped); None: out keeps the
// bytes in memory.
enum class Overlap { None, ReadAndWrite };
// texts: the shared texts that {TEXT name} puts in; a text the ad needs and lacks fails it.
bool ExpandInto(const ValueList& values, const NamedTemplate& templ, ByteSink* out,
                std::string_view outName, Overlap overlap, SharedTexts* texts = nullptr);

// Writes the bytes to out, opened by the caller, with the messages of ExpandInto.
bool WriteOutput(ByteSink* out, std::string_view bytes, std::string_view outName);

// What the user is told of the output outName when it was not written; empty when it was, and
// for a file the run wrote already, which the caller words.
std::string OutcomeMessage(const Outcome& outcome, std::string_view outName);
