// ctemplate's side of the engine benchmark: expands TEMPLATE with the values of VALUES (one
// "NAME<tab>value" a line) to standard output. A name with a value also shows its section.
#include <cstdio>
#include <ctemplate/template.h>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: ctemplate_expand TEMPLATE VALUES\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ctemplate::TemplateDictionary dict("ad");
    std::ifstream values(argv[2]);
    for (std::string line; std::getline(values, line);) {
        const auto tab = line.find('\t');
        const std::string name = line.substr(0, tab);
        const std::string value = line.substr(tab + 1);
        dict.SetValue(name, value);
        if (!value.empty())
            dict.ShowSection(name);
    }
    ctemplate::StringToTemplateCache("ad", text.str(), ctemplate::DO_NOT_STRIP);
    std::string out;
    if (!ctemplate::ExpandTemplate("ad", ctemplate::DO_NOT_STRIP, &dict, &out))
        return 1;
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
