#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Template files as Generate Ad and every bidloom-cli command find them. Paths are the file
// system's bytes.

// The template path as it is opened: a relative path that names nothing from the current folder
// is taken from the program's folder when it is there, so that an ad file naming
// "templates/classic.tem" finds the templates beside the program wherever it was started.
// programFolder is the folder of the program's executable, with or without its final slash.
// Empty for a path that leads off this computer (TemplateIsOffThisComputer), which is so never
// opened and is reported as a template that cannot be found.
std::string ResolveTemplatePath(const std::string& path, const std::string& programFolder);

// Whether the template path leads to another machine or a device, not to a file of this
// computer's: an ad file from someone else could name \\host\share\t.tem, and Windows would contact
// that host with the user's sign-in as the template is opened. A path of the file system's own
// everywhere but on Windows.
bool TemplateIsOffThisComputer(const std::string& path);

// The folder of the running executable, without a final slash; empty when the system does not
// tell it.
std::string ExecutableFolder();

// Why an open file can be no template. A relative template path may lead anywhere, and an ad
// file from someone else names its template as it likes: a file of the kernel's (the
// environment of the process in /proc, a setting in /sys) would be put on the clipboard, ready
// to be pasted into a public listing. No template lives on a pseudo file system, and none holds
// a byte that NonTemplateByte (core/template/TemplateBytes.h) refuses.
enum class NoTemplate { None, PseudoFileSystem, HoldsNul };
NoTemplate WhyNoTemplate(int fd);

// NonTemplateByte of an open file's first bytes, read where they are without moving the file's
// position; nothing too when they cannot be read so (a pipe), as they then come only once.
std::optional<std::size_t> NonTemplateByteOf(int fd);
