#include "FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "Descriptor.h"

namespace eb {

namespace {

// Opened without blocking: a FIFO or a device in a folder's place is refused by O_DIRECTORY, never waited for.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
    size_t operator()(const FolderId& id) const { return std::hash<uint64_t>()(id.inode * 0x9E3779B97F4A7C15u ^ id.device); }
};

using FolderIds = std::unordered_set<FolderId, FolderIdHash>;

std::optional<FolderId> IdOf(int fd) {
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) return std::nullopt;
    return FolderId{status.st_dev, status.st_ino};
}

struct Subfolder {
    std::string name;
    bool link;  // a symbolic link, followed only to a folder not walked otherwise
};

// Every name of the open folder, and the entries that are folders or may lead to one.
void ReadListing(int fd, std::vector<std::string>& names, std::vector<Subfolder>& subfolders) {
    const int listing = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return;
    DIR* folder = fdopendir(listing);
    if (!folder) {
        close(listing);
        return;
    }
    rewinddir(folder);
    while (const dirent* entry = readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
        unsigned char type = entry->d_type;
        struct stat status {};
        if (type == DT_UNKNOWN && fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR || type == DT_LNK) subfolders.push_back({std::string(name), type == DT_LNK});
    }
    closedir(folder);
    // The file system's order is arbitrary; a sorted walk finds things in the same order every time.
    std::sort(subfolders.begin(), subfolders.end(),
              [](const Subfolder& a, const Subfolder& b) { return a.name < b.name; });
}

// A folder on the way down.
struct Level {
    Descriptor fd;  // let go while one of its real subfolders is walked
    FolderId id;
    std::vector<Subfolder> subfolders;
    size_t next = 0;
    size_t pathLength = 0;
};

class Walk {
public:
    Walk(const std::function<bool(const WalkedFolder&)>& visit, Progress* progress)
        : visit_(visit), progress_(progress) {}

    WalkResult Run(const std::filesystem::path& root) {
        Descriptor fd(open(root.c_str(), kFolderFlags));
        const std::optional<FolderId> id = IdOf(fd.get());
        if (!id) return WalkResult::Done;
        path_ = root.string();
        while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
        tops_.insert(*id);
        if (!Enter(std::move(fd), *id)) return WalkResult::Stopped;
        while (!levels_.empty()) {
            Level& level = levels_.back();
            if (level.next == level.subfolders.size()) {
                Leave();
                continue;
            }
            const Subfolder& subfolder = level.subfolders[level.next++];
            if (progress_ && progress_->Cancelled()) return WalkResult::Cancelled;
            Descriptor child(openat(level.fd.get(), subfolder.name.c_str(), kFolderFlags | (subfolder.link ? 0 : O_NOFOLLOW)));
            const std::optional<FolderId> childId = IdOf(child.get());
            if (!childId || onPath_.contains(*childId) || tops_.contains(*childId)) continue;
            if (subfolder.link) {
                if (BelowATop(child.get())) continue;
                tops_.insert(*childId);
            } else {
                // The subfolder leads back here through "..", so this folder's
                // descriptor need not stay open meanwhile.
                level.fd.reset();
            }
            if (path_.empty() || path_.back() != '/') path_ += '/';
            path_ += subfolder.name;
            if (!Enter(std::move(child), *childId)) return WalkResult::Stopped;
        }
        return WalkResult::Done;
    }

private:
    bool Enter(Descriptor fd, FolderId id) {
        std::vector<std::string> names;
        Level level{std::move(fd), id, {}, 0, path_.size()};
        ReadListing(level.fd.get(), names, level.subfolders);
        onPath_.insert(id);
        levels_.push_back(std::move(level));
        return visit_({path_, names});
    }

    void Leave() {
        Level done = std::move(levels_.back());
        levels_.pop_back();
        onPath_.erase(done.id);
        if (levels_.empty()) return;
        Level& parent = levels_.back();
        path_.resize(parent.pathLength);
        if (parent.fd) return;
        // A folder moved away meanwhile has another "..": the rest of the
        // folder it came from cannot be reached any more and is left out.
        Descriptor back(done.fd ? openat(done.fd.get(), "..", kFolderFlags) : -1);
        if (back && IdOf(back.get()) == parent.id) {
            parent.fd = std::move(back);
        } else {
            parent.next = parent.subfolders.size();
        }
    }

    // Whether the folder open as `fd` lies below the root or below a link
    // target walked already: then it is walked from there, not again.
    bool BelowATop(int fd) const {
        Descriptor up(openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        std::optional<FolderId> previous = IdOf(fd);
        for (std::optional<FolderId> id = IdOf(up.get()); id && id != previous; id = IdOf(up.get())) {
            if (tops_.contains(*id)) return true;
            previous = id;
            up = Descriptor(openat(up.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        return false;
    }

    const std::function<bool(const WalkedFolder&)>& visit_;
    Progress* progress_;
    std::vector<Level> levels_;
    FolderIds onPath_;
    FolderIds tops_;  // the root and the link targets followed: everything below them is walked from them
    std::string path_;
};

}  // namespace

WalkResult WalkFolders(const std::filesystem::path& root, const std::function<bool(const WalkedFolder&)>& visit,
                       Progress* progress) {
    return Walk(visit, progress).Run(root);
}

}  // namespace eb
