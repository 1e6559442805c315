#pragma once

#include <QString>

#include <string>
#include <string_view>

// File names are the file system's bytes, UTF-8 as a rule but not always: a name written in
// Latin-1 holds bytes that are no UTF-8. They never go through the ads' code page, which would
// turn a name holding "&#937;" into one holding "Ω". Qt shows such a byte as U+FFFD
// (QtPath), so that its names do not always come back to the bytes they were; a
// command line argument read with ArgumentText always does.
namespace platform {

// A command line argument as text: its UTF-8 as it reads, each other byte as the lone surrogate
// U+DC80 to U+DCFF (as Python's surrogateescape), which FileSystemName turns back into it.
QString ArgumentText(std::string_view bytes);

// The file system's bytes for a name as an argument (ArgumentText) or Qt (a dialog, the
// program's own path, a path typed) gives it. A part of the path with a U+FFFD in it that names
// nothing is taken for the one name in its folder that Qt shows so.
std::string FileSystemName(const QString& name);

// A file system path as Qt takes it (for a dialog, the template box, the shell): UTF-8 on every
// system. Qt's own QFile::decodeName reads it in the ANSI code page on Windows, where the paths
// are UTF-8 too, and would show "JÃ¼rgen" for "Jürgen". A byte that is no UTF-8 shows as U+FFFD.
QString QtPath(std::string_view path);

// A file system path as the messages show it (Windows-1252 text, as every message is).
std::string ShownPath(std::string_view path);

// The template path that the template box names with its text, as TemplateBoxPath
// (core/io/TemplateBoxPath.h) takes it: the name as it shows there (FileSystemName), or else the
// text's Windows-1252 bytes.
std::string TemplatePathOf(const QString& shown, const std::string& programFolder);

} // namespace platform
