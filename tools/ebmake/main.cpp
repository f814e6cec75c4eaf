// ebmake: writes books for trying the programs out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "Ebzip.h"
#include "SampleBooks.h"
#include "SampleDictionary.h"

namespace {

constexpr const char* kUsage =
    "usage: ebmake sample DIR                 write the sample books into DIR\n"
    "       ebmake book SOURCE DIR            write the dictionary whose source files are in\n"
    "                                         SOURCE (book.txt, entries.txt, ...) into DIR\n"
    "       ebmake ebzip [--level N] FILE     write FILE.ebz (level 0-3, default 0) beside FILE\n";

// Usage errors exit with 2, the same status as failures.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// argc and argv hold only what follows the command word; DIR gets both the sample books and their
// gaiji map.
int Sample(int argc, char** argv) {
    if (argc != 1) return Usage();
    ebmake::WriteSampleBooks(argv[0]);
    ebmake::WriteSampleGaijiMap(argv[0]);
    return 0;
}

// A SourceError is caught here so it prints without main's "ebmake: " prefix; any other exception
// reaches main.
int Book(int argc, char** argv) {
    if (argc != 2) return Usage();
    try {
        ebmake::BuildDictionary(argv[0], argv[1]);
    } catch (const ebmake::SourceError& error) {
        // FILE:LINE: MESSAGE alone, as editors and build logs expect it.
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    return 0;
}

int Ebzip(int argc, char** argv) {
    int level = 0;
    // "--level N" is taken only before a single FILE; the length check keeps N to one character,
    // turning away "01" or "2x" that atoi alone would accept.
    if (argc == 3 && std::strcmp(argv[0], "--level") == 0) {
        level = std::atoi(argv[1]);
        if (level < 0 || level > 3 || std::strlen(argv[1]) != 1) return Usage();
        argc -= 2;
        argv += 2;
    }
    if (argc != 1) return Usage();
    ebmake::WriteEbzipFile(argv[0], std::string(argv[0]) + ".ebz", level);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    try {
        if (command == "sample") return Sample(argc - 2, argv + 2);
        if (command == "book") return Book(argc - 2, argv + 2);
        // An unknown command falls through to the usage text below.
        if (command == "ebzip") return Ebzip(argc - 2, argv + 2);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ebmake: %s\n", error.what());
        return 2;
    }
    return Usage();
}
