// Expands a template file into an output file with a fixed ad, through the same engine as
// Generate Ad, so that its speed and memory can be set against a plain copy of the same file.
#include "ufuncs/TemplateExpander.h"
#include "ufuncs/ValueList.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: expand_file TEMPLATE OUT\n");
        return 2;
    }
    AdFields fields;
    fields[TextField::EdItemTitle] = "Brass desk lamp, 1950s";
    fields[TextField::EdItemSubTitle] = "Working, original shade";
    fields[TextField::EdDescription] = "Solid brass.\r\nRewired in 2024.\r\nShips insured.";
    fields[TextField::EdImage1] = "https://img.example.com/lamp1.jpg";
    const ValueList values = MakeValueList(fields);

    QFile in(QString::fromLocal8Bit(argv[1]));
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ||
        !out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "expand_file: cannot open the files\n");
        return 1;
    }
    const auto status = ExpandTemplate(values, in, out, [] {});
    return status == ExpandStatus::Ok ? 0 : 1;
}
