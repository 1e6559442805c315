#include "tests/support/ProgramRun.h"

#include <QtGlobal>

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

// The program leads a process group of its own, which is killed whole when it gives no answer.
ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& arguments,
                    const QByteArray* input, std::chrono::seconds limit)
{
    const std::function<void()> earlier = process.childProcessModifier();
    process.setChildProcessModifier([earlier] {
        ::setpgid(0, 0);
        if (earlier)
            earlier();
    });
    process.start(program, arguments);
    if (input != nullptr) {
        process.write(*input);
        process.closeWriteChannel();
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
    if (!process.waitForFinished(static_cast<int>(waited.count()))) {
        if (process.state() != QProcess::NotRunning) {
            qWarning("no answer in %lld s: %s %s", static_cast<long long>(limit.count()),
                     qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))));
            ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
            process.waitForFinished(-1);
        }
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}
