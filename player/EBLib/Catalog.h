#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "BookContext.h"
#include "Status.h"

namespace eb {

inline constexpr const char* kErrorCaption = "ｴﾗｰ";

// One subbook as its catalog entry describes it, before any file is checked.
struct CatalogEntry {
    std::u16string title;
    std::u16string directoryName;
    uint16_t indexPage = 1;
    std::u16string narrowGaijiFileName;
    std::u16string wideGaijiFileName;
    LargerGaijiFileNames largerGaijiFileNames;
};

// A catalog file's contents. `textFileName` etc. are empty unless an EPWING
// catalog carries its extended record area.
struct Catalog {
    uint8_t kind = 0;  // kKindEB or kKindEPWING
    std::vector<CatalogEntry> entries;
    std::u16string textFileName;
    std::u16string graphicsFileName;
    std::u16string soundFileName;
};

enum class CatalogError { None, Truncated, InvalidTitle };

// Parses the bytes of a "catalog" (EB) or "catalogs" (EPWING) file. Latin
// books hold single-byte titles. Every count and offset is checked against the
// data: a count running past the end is Truncated, never an overrun.
CatalogError ParseCatalog(std::span<const uint8_t> bytes, uint8_t kind, bool latin, Catalog& catalog);

// Clears the subbook table, reads every book below `folder` and appends the
// group entries. Ok, or Cancelled when `progress` says so.
Status ScanBooks(BookContext& context, const std::filesystem::path& folder, Progress* progress = nullptr);

// Reads the book in `directory` (if it is one) into the table. False when the
// table is full.
bool ReadBookDirectory(BookContext& context, const std::filesystem::path& directory);

}  // namespace eb
