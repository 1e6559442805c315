#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

// A program run to its end for a test: its exit status (-1 when it did not end by itself) and
// what it wrote.
struct ProgramRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program with the process's settings, in a process group of its own, feeding it input
// when given. A program that has not ended within the limit is told of as "no answer in N s",
// and its whole group is killed, so that neither the test nor anything the program started is
// left waiting.
// Standard error of batch without the lines that depend on its speed, which no test can know:
// the progress lines and the speed of a run that took a second or more.
QByteArray WithoutBatchTimings(const QByteArray& err);

ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& arguments,
                    const QByteArray* input = nullptr,
                    std::chrono::seconds limit = std::chrono::seconds(60));
