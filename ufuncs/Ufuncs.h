#pragma once

#include "core/Messages.h"
#include "core/template/TemplateKeys.h"
#include "platform/Desktop.h"

#include <string>
#include <string_view>

// The program's routines of the window's side: they show their messages through the application
// object and fill the clipboard. The core below them only returns its messages.

// Every box the window shows but the exception box: a modal box under the message's caption,
// with no icon and an OK button, or Yes and No for a question; returns the button pressed.
platform::Answer ShowMessage(const Message& message,
                             platform::Buttons buttons = platform::Buttons::Ok);

// The folder of the running executable, as the desktop names it (so a test's too): "/" for the
// root, otherwise without a final slash. Paths are the file system's bytes.
std::string ProgramFolder();

// The full path of the file of that name in the directory of the running executable. The name
// is appended as it is. Paths are the file system's bytes.
std::string AddExepath(std::string_view name);

// Expands the template into "out.htm" beside the executable and puts the ad, less its first 6
// and last 7 bytes, on the clipboard. Returns 1, or 0 after showing why it could not.
// templatePath is the file system's bytes.
int Generate(const ValueList& values, const std::string& templatePath);
