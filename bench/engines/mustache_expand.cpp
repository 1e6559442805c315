// Mustache's side of the engine benchmark (kainjow/mustache): expands TEMPLATE with the values of
// VALUES (one "NAME<tab>value" a line) to standard output. An empty value is false, so that its
// section vanishes.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <kainjow/mustache.hpp>
#include <sstream>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::cerr << "usage: mustache_expand TEMPLATE VALUES\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    kainjow::mustache::data data;
    std::ifstream values(argv[2]);
    for (std::string line; std::getline(values, line);) {
        const auto tab = line.find('\t');
        const std::string value = line.substr(tab + 1);
        if (value.empty())
            data.set(line.substr(0, tab), kainjow::mustache::data(false));
        else
            data.set(line.substr(0, tab), value);
    }
    kainjow::mustache::mustache templ(text.str());
    if (!templ.is_valid()) {
        std::cerr << templ.error_message() << '\n';
        return 1;
    }
    bool ok = true;
    templ.render(data, [&ok](const std::string& piece) {
        ok = ok && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
    });
    return ok ? 0 : 1;
}
