#pragma once

#include "platform/Desktop.h"

#include <string>

// The common dialogs as the window holds them: one object each, which keeps its settings and
// the last choice between uses. Texts are Windows-1252, file names the file system's bytes.
namespace platform {

class TFileDialog
{
public:
    std::string FileName;   // full path of the last file chosen, the file system's bytes
    std::string DefaultExt; // without the dot
    std::string Filter;     // "Description|pattern|..."
    std::string InitialDir; // where it opens while FileName is empty; empty: the platform's choice

    // Shows the dialog; true when the user chose a file, whose full path is then in FileName.
    bool Execute();

protected:
    explicit TFileDialog(FileDialogKind kind) : kind_(kind) {}

private:
    FileDialogKind kind_;
};

class TOpenDialog : public TFileDialog
{
public:
    TOpenDialog() : TFileDialog(FileDialogKind::Open) {}
};

class TSaveDialog : public TFileDialog
{
public:
    TSaveDialog() : TFileDialog(FileDialogKind::Save) {}
};

class TColorDialog
{
public:
    TColorDialog() { CustomColors.fill(kWhite); }

    ::Color Color = kBlack;
    CustomColorList CustomColors;

    // Shows the dialog on Color; true on OK, with Color and CustomColors then as the user left
    // them. On cancel both stay as they were.
    bool Execute();
};

} // namespace platform
