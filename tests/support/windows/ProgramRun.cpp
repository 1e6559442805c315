#include "tests/support/ProgramRun.h"

#include <QtGlobal>

#include <memory>
#include <type_traits>
#include <windows.h>

// After windows.h, whose types it uses.
#include <tlhelp32.h>

namespace {

struct HandleCloser
{
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// The threads of a process started suspended (it has only its first) are let run.
void resume(DWORD processId)
{
    const UniqueHandle threads(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(threads.get(), &entry); more;
         more = ::Thread32Next(threads.get(), &entry)) {
        if (entry.th32OwnerProcessID != processId)
            continue;
        if (const UniqueHandle thread(
                ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
            thread)
            ::ResumeThread(thread.get());
    }
}

} // namespace

// The program runs in a job of its own, which takes every process it starts: the job is ended
// whole when it gives no answer, and closing it ends whatever is left.
ProgramRun RunToEnd(QProcess& process, const QString& program, const QStringList& arguments,
                    const QByteArray* input, std::chrono::seconds limit)
{
    const UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    const auto earlier = process.createProcessArgumentsModifier();
    process.setCreateProcessArgumentsModifier([earlier](QProcess::CreateProcessArguments* created) {
        if (earlier)
            earlier(created);
        // Suspended until it is in the job, so that nothing it starts escapes the job.
        created->flags |= CREATE_SUSPENDED;
    });
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning) {
        const UniqueHandle started(::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                                 DWORD(process.processId())));
        ::AssignProcessToJobObject(job.get(), started.get());
        resume(DWORD(process.processId()));
    }
    if (input != nullptr) {
        process.write(*input);
        process.closeWriteChannel();
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(limit);
    if (!process.waitForFinished(static_cast<int>(waited.count()))) {
        if (process.state() != QProcess::NotRunning) {
            qWarning("no answer in %lld s: %s %s", static_cast<long long>(limit.count()),
                     qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))));
            ::TerminateJobObject(job.get(), 1);
            process.waitForFinished(-1);
        }
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}
