#pragma once
#include <cstdint>
#include <string>

#include "Book.h"
#include "BookContext.h"
#include "Command.h"
#include "Subbooks.h"

// Finding the books of a folder and the subbook the user named, as every
// command does it.
namespace ebquery {

// Scans the books below `folder`; stops when it is missing, is not a folder
// or holds no book.
void ScanFolder(const Invocation& invocation, eb::BookContext& context, const std::string& folder);

// The subbook `name` stands for: its index, its title or its directory,
// compared without regard to case and character width (a full-width letter or
// an ideographic space matches its plain form). Group entries count only
// `withGroups`. Stops naming the subbooks there are when there is no such
// subbook, and naming the matches when several match.
int FindSubbook(const Invocation& invocation, const eb::SubbookTable& table, const std::string& name,
                bool withGroups = false);

// Scans `folder` and selects the subbook --book names; its index.
int OpenSubbook(const Invocation& invocation, eb::BookContext& context, eb::Book& book, const std::string& folder);

// The map the text of `subbook` is printed with: its own, or none with
// --no-gaiji-map (the command declares it).
const eb::GaijiMap* TextGaijiMap(const Invocation& invocation, const eb::BookContext& context, int subbook);

// The selected subbook's text area; stops when it has none.
const eb::SubbookIndexEntry& TextArea(const Invocation& invocation, const eb::Book& book);

// Moves the selected subbook's text file to the entry at `position`; stops
// when the position lies outside the text area and the pages (menus,
// copyright) that can be shown, naming the text area's bounds.
void SeekEntry(const Invocation& invocation, eb::Book& book, int32_t position);

// The entry at `position` decoded with the book's output options, to the end
// of the entry or to line `newlineBudget`; stops when SeekEntry does or when
// nothing can be decoded there.
eb::DisplayList ReadEntry(const Invocation& invocation, eb::Book& book, int32_t position, int newlineBudget = 0);

}  // namespace ebquery
