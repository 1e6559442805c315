#include "platform/FileNames.h"
#include "project/StartArguments.h"

QStringList ProgramArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << platform::ArgumentText(argv[i]);
    return arguments;
}
