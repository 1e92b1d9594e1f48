// Build tool: turns a text table (lang/texts/<lang>.txt, format in lang/textlib.h) into the C++ source
// of a language library. Refuses a table it cannot store faithfully, so a bad edit fails the build
// instead of shipping a wrong text.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "xbase/codec.h"

namespace {

[[noreturn]] void fail(const std::string& file, int line, const std::string& why) {
    std::cerr << file << ":" << line << ": " << why << "\n";
    std::exit(1);
}

// Resolves the escapes of the table format; anything else after a backslash is an error.
bool unescape(const std::string& in, std::string& out, std::string& why) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '\r') {
            why = "raw carriage return (write \\r, and save the file with LF line ends)";
            return false;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == in.size()) {
            why = "backslash at the end of the text (write \\\\)";
            return false;
        }
        switch (in[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: why = std::string("unknown escape \\") + in[i]; return false;
        }
    }
    return true;
}

// C string literal with every byte outside printable ASCII as a three-digit octal escape.
std::string literal(const std::string& bytes) {
    std::string s = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') {  // '?' would allow trigraph surprises
            s += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            s += buf;
        }
    }
    return s + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kv_textgen TABLE.txt OUT.cpp\n";
        return 2;
    }
    const std::string inName = argv[1];
    std::ifstream in(inName, std::ios::binary);
    if (!in) fail(inName, 0, "cannot open");

    std::map<unsigned, std::string> texts;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab > 5) fail(inName, lineNo, "expected <number><TAB><text>");
        unsigned number = 0;
        for (std::size_t i = 0; i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9') fail(inName, lineNo, "text number is not a whole number");
            number = number * 10 + static_cast<unsigned>(line[i] - '0');
        }
        std::string utf8, why;
        if (!unescape(line.substr(tab + 1), utf8, why)) fail(inName, lineNo, why);
        bool lossy = false;
        std::string bytes = xb::utf8ToCp1252(utf8, &lossy);
        if (lossy) fail(inName, lineNo, "character without a Windows-1252 form");
        if (bytes.find('\0') != std::string::npos) fail(inName, lineNo, "NUL inside a text");
        if (!texts.emplace(number, bytes).second) fail(inName, lineNo, "text number listed twice");
    }
    if (texts.empty()) fail(inName, lineNo, "no texts");

    std::ostringstream out;
    out << "// Generated from " << inName << " by kv_textgen; do not edit.\n"
        << "#include \"lang/textlib.h\"\n\n"
        << "extern \"C\" const char kv_text_library_magic[] = KV_TEXTLIB_MAGIC;\n"
        << "extern \"C\" const KvTextEntry kv_texts[] = {\n";
    for (const auto& [number, bytes] : texts) out << "    {" << number << "u, " << literal(bytes) << "},\n";
    out << "};\n"
        << "extern \"C\" const unsigned kv_text_count = " << texts.size() << "u;\n";

    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    return file.good() ? 0 : 1;
}
