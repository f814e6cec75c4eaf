#include "FileList.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileCompressor.h"

namespace compressor {

namespace {

// A wastebasket holds files the user threw away; they are no part of a book.
constexpr std::string_view kRecycled = "Recycled";

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Joined(const std::string& directory, const std::string& name) {
    return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

template <typename Item, typename PathOf>
void InsertSorted(std::vector<Item>& items, Item item, PathOf pathOf) {
    const auto at = std::upper_bound(items.begin(), items.end(), item, [&](const Item& a, const Item& b) {
        return ComesBefore(pathOf(a), pathOf(b));
    });
    items.insert(at, std::move(item));
}

// Closes a descriptor when it goes out of scope.
class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() {
        if (fd_ >= 0) close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }
    void Replace(int fd) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

}  // namespace

// A folder on the way down: who it is, so that the way back up can be
// checked, and the subfolders still to be walked.
struct FileList::Level {
    uint64_t device = 0;
    uint64_t inode = 0;
    size_t pathLength = 0;
    std::vector<std::string> folders;
};

bool ComesBefore(const std::string& a, const std::string& b) {
    const auto folded = [](char x, char y) { return Folded(x) < Folded(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
    return a < b;
}

void FileList::Add(const std::string& name) {
    struct stat status {};
    const bool known = stat(name.c_str(), &status) == 0;
    if (known && S_ISDIR(status.st_mode))
        AddDirectory(name);
    else if (known)
        AddFile(name, status.st_dev, status.st_ino);
    else if (seenNames_.insert(name).second)
        InsertSorted(files_, name, [](const std::string& path) { return path; });
}

// The walk holds one folder open at a time and names every other relative to
// it, so the depth of a tree costs neither descriptors nor long paths: it goes
// down into a subfolder by its name and back up by "..", which must lead to
// the folder it came from (or the rest of that tree is reported unread).
//
// Links are passed over: one to a directory could lead back up the tree, and
// compressing one to a file would replace the link by a compressed copy and
// leave the file itself as it was. Named on their own, they are followed.
void FileList::AddDirectory(const std::string& directory) {
    Folder folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd() < 0) return AddProblem(directory, MessageId::FolderUnreadable);
    std::string path = directory;
    std::vector<Level> levels;
    ReadFolder(folder.fd(), path, levels);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.folders.empty()) {
            levels.pop_back();
            if (levels.empty()) break;
            path.resize(levels.back().pathLength);
            folder.Replace(openat(folder.fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat up {};
            if (folder.fd() < 0 || fstat(folder.fd(), &up) != 0 || up.st_dev != levels.back().device ||
                up.st_ino != levels.back().inode)
                return AddProblem(path, MessageId::FolderUnreadable);
            continue;
        }
        const std::string name = std::move(level.folders.back());
        level.folders.pop_back();
        const std::string child = Joined(path, name);
        if (child.size() >= PATH_MAX) {
            AddProblem(child, MessageId::FolderTooDeep);
            continue;
        }
        const int down = openat(folder.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (down < 0) {
            AddProblem(child, MessageId::FolderUnreadable);
            continue;
        }
        folder.Replace(down);
        path = child;
        ReadFolder(folder.fd(), path, levels);
    }
}

// Lists the files of the open `folder` and keeps its subfolders for later in
// a new level; a folder that cannot be read to its end is a problem.
void FileList::ReadFolder(int folder, const std::string& path, std::vector<Level>& levels) {
    Level level;
    level.pathLength = path.size();
    struct stat self {};
    fstat(folder, &self);
    level.device = self.st_dev;
    level.inode = self.st_ino;
    // The listing gets a descriptor of its own, which closedir takes.
    const int listing = dup(folder);
    DIR* entries = listing < 0 ? nullptr : fdopendir(listing);
    if (!entries) {
        if (listing >= 0) close(listing);
        AddProblem(path, MessageId::FolderUnreadable);
        return;
    }
    errno = 0;
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        struct stat status {};
        if (name == "." || name == ".." || fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            errno = 0;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (name != kRecycled) level.folders.push_back(name);
        } else if (!S_ISLNK(status.st_mode) && (take_ == Take::AllFiles || HasCompressedSuffix(name) ||
                                                 IsLeftoverTemporary(name))) {
            AddFile(Joined(path, name), status.st_dev, status.st_ino);
        }
        errno = 0;
    }
    const bool complete = errno == 0;
    closedir(entries);
    if (!complete) AddProblem(path, MessageId::FolderUnreadable);
    levels.push_back(std::move(level));
}

void FileList::AddFile(const std::string& file, uint64_t device, uint64_t inode) {
    if (!seenFiles_.emplace(device, inode).second) return;
    // Compressing what a killed run left would only make another such file.
    if (IsLeftoverTemporary(BaseNameOf(file)))
        return AddProblem(file, MessageId::LeftoverTemporary);
    InsertSorted(files_, file, [](const std::string& path) { return path; });
}

void FileList::AddProblem(const std::string& path, MessageId reason) {
    if (seenNames_.insert(path).second)
        InsertSorted(problems_, ListProblem{path, reason}, [](const ListProblem& problem) { return problem.path; });
}

}  // namespace compressor
