// VarnelwickEBCompressor: compresses book data files into the form the viewer
// reads in their place, and back.
#include <iostream>
#include <string>
#include <vector>

#include "CommandLine.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    compressor::PosixFileSystem files;
    return compressor::RunCommandLine(arguments, std::cout, std::cerr, compressor::UserLanguage(), files);
}
