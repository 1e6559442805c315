#pragma once

#include <string>

// The template path that the template box names with its text. An ad file keeps the box's text
// as Windows-1252 text, in which a name holding "&#937;" cannot be told from one holding "Ω", nor
// a Latin-1 name from its characters. So the name as the box shows it (shownPath, the file
// system's bytes) is taken, unless it finds no file (from the current folder or the program's,
// as ResolveTemplatePath finds it) and the text's Windows-1252 bytes (storedBytes) find one.
std::string TemplateBoxPath(const std::string& shownPath, const std::string& storedBytes,
                            const std::string& programFolder);
