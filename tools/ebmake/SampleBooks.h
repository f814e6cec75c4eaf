#pragma once
#include <filesystem>

namespace ebmake {

// The small books the run script shows: an EB book, an EPWING book with two
// subbooks and a WELCOME file (the first with a few entries: external
// characters, emphasis and colour, a reference, pictures), a Latin book and a
// compressed book.
void WriteSampleBooks(const std::filesystem::path& directory);
// The gaiji map of the EPWING book's first subbook (KOKUGO.map), which the run
// script's books carry; tests that need the plain books leave it out.
void WriteSampleGaijiMap(const std::filesystem::path& directory);

}  // namespace ebmake
