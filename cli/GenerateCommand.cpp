#include "cli/AdSource.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "ufuncs/Ufuncs.h"
#include "ufuncs/ValueList.h"

#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace {

// Keeps the first bytes of the ad, as the read-back of out.htm sees them, and lets the rest go.
class AdHead : public QIODevice
{
public:
    AdHead() { open(QIODevice::WriteOnly); }
    std::string_view bytes() const { return head_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        const auto room = std::min(std::size_t(size), kClipboardReadBack - head_.size());
        head_.append(data, room);
        return size;
    }

private:
    std::string head_;
};

} // namespace

int RunGenerate(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Expands the template for the ad exactly as Generate Ad writes out.htm. The fields start "
        "at the window's initial values and the ad file (either format) fills them; the "
        "template is TEMPLATE, or else the one the ad file names."));
    parser.addPositionalArgument(QStringLiteral("AD_FILE"), QStringLiteral("The ad file."));
    const QCommandLineOption templateOption({QStringLiteral("t"), QStringLiteral("template")},
                                            QStringLiteral("Use this template."),
                                            QStringLiteral("TEMPLATE"));
    const QCommandLineOption outputOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write to this file instead of standard output."), QStringLiteral("OUT"));
    const QCommandLineOption clipboardOption(
        QStringLiteral("clipboard"),
        QStringLiteral("Write the text Generate Ad puts on the clipboard: the first 49998 bytes "
                       "of the ad less their first 6 and last 7."));
    parser.addOptions({templateOption, outputOption, clipboardOption});
    commandline::parse(parser, arguments, 1);

    const auto fields = LoadAd(parser.positionalArguments().front());
    if (!fields)
        return commandline::kFailure;
    const std::string templatePath = parser.isSet(templateOption)
                                         ? console::pathBytes(parser.value(templateOption))
                                         : (*fields)[TextField::edTemplate];
    const ValueList values = MakeValueList(*fields);

    // Opened before the template is known to be readable, as out.htm is.
    QFile out;
    std::string outName = "standard output";
    if (parser.isSet(outputOption)) {
        outName = console::pathBytes(parser.value(outputOption));
        out.setFileName(parser.value(outputOption));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    } else {
        out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    if (!parser.isSet(clipboardOption))
        return ExpandTemplateFile(values, templatePath, out, outName) ? commandline::kSuccess
                                                                      : commandline::kFailure;
    AdHead head;
    if (!ExpandTemplateFile(values, templatePath, head, outName))
        return commandline::kFailure;
    return WriteOutput(out, ClipboardText(head.bytes()), outName) ? commandline::kSuccess
                                                                  : commandline::kFailure;
}
