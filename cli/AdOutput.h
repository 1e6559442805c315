#pragma once

#include "cli/AdSource.h"
#include "core/template/TemplateKeys.h"

#include <string>
#include <string_view>

class ByteSink;
class SharedTexts;
struct Outcome;

// A command's ad written to the output the user named, with its messages on standard error.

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
