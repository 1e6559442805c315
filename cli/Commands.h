#pragma once

#include <QStringList>

// One function per command. Each takes the program's arguments without the command's name and
// returns the exit status.
int RunGenerate(const QStringList& arguments);
int RunShow(const QStringList& arguments);
int RunCheck(const QStringList& arguments);
int RunBatch(const QStringList& arguments);
