#include "FileList.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "FileCompressor.h"

namespace compressor {

namespace fs = std::filesystem;

namespace {

// A wastebasket holds files the user threw away; they are no part of a book.
constexpr std::string_view kRecycled = "Recycled";

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Joined(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

}  // namespace

bool ComesBefore(const std::string& a, const std::string& b) {
    const auto folded = [](char x, char y) { return Folded(x) < Folded(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
    return a < b;
}

void FileList::Add(const std::string& name) {
    struct stat status {};
    if (stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        AddDirectory(name);
    else
        AddFile(name);
}

// Links are passed over: one to a directory could lead back up the tree, and
// compressing one to a file would replace the link by a compressed copy and
// leave the file itself as it was. Named on their own, they are followed.
void FileList::AddDirectory(const std::string& directory) {
    std::error_code error;
    for (fs::directory_iterator entries(directory, error), end; !error && entries != end; entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const std::string path = Joined(directory, name);
        std::error_code entryError;
        const fs::file_status status = entries->symlink_status(entryError);
        if (entryError) continue;
        if (fs::is_directory(status)) {
            if (name != kRecycled) AddDirectory(path);
        } else if (!fs::is_symlink(status) && (take_ == Take::AllFiles || HasCompressedSuffix(path))) {
            AddFile(path);
        }
    }
}

void FileList::AddFile(const std::string& file) {
    struct stat status {};
    const bool known = stat(file.c_str(), &status) == 0;
    const bool fresh = known ? seenFiles_.emplace(status.st_dev, status.st_ino).second : seenNames_.insert(file).second;
    if (fresh) files_.insert(std::upper_bound(files_.begin(), files_.end(), file, ComesBefore), file);
}

}  // namespace compressor
