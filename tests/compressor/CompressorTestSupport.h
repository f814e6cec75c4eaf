#pragma once
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FileCompressor.h"
#include "FileSystem.h"
#include "Notifier.h"
#include "TestSupport.h"

namespace compressortest {

using compressor::FileSystem;

// Which file an operation touches: the file read, or the file written
// (before it takes its name, and the name it takes).
enum class Role { Any, Source, Output };

enum class Operation {
    Status, OpenForReading, CreateUnnamed, CreateUnique, Read, Write, Rewind, Flush, Close, Link, Rename, Remove
};

// The real file system, except that the n-th call of one operation on one
// role fails, or is preceded by a race: something the test does as if
// another program did it at that moment. It also watches how far reading
// the source runs ahead of writing the compressed file, which is what the
// memory of a run grows with.
class FaultyFileSystem : public compressor::PosixFileSystem {
public:
    struct Fault {
        Operation operation;
        Role role;
        int occurrence;          // 1 = the first matching call
        int error = EACCES;      // errno left by a failed call
    };

    FaultyFileSystem() = default;
    explicit FaultyFileSystem(Fault fault) : fault_(fault), armed_(true) {}
    // Runs `race` right before the matching call, which then goes ahead.
    FaultyFileSystem(Fault at, std::function<void()> race) : fault_(at), race_(std::move(race)), armed_(true) {}

    // The open source reports a different size, as when it changes while it
    // is read.
    void ReportSizeOff(int64_t difference) { sizeDifference_ = difference; }
    // Files without a name cannot be made, as on file systems without them.
    void WithoutUnnamedFiles() { unnamed_ = false; }

    std::string outputName() const { return outputName_; }
    int readsAheadAtMost() const { return mostAhead_; }

    bool Status(const std::string& path, compressor::FileStatus& status) override {
        return !Fails(Operation::Status, RoleOf(path)) && PosixFileSystem::Status(path, status);
    }
    bool OpenStatus(int fd, compressor::FileStatus& status) override {
        if (!PosixFileSystem::OpenStatus(fd, status)) return false;
        if (RoleOf(fd) == Role::Source)
            status.size = static_cast<uint64_t>(static_cast<int64_t>(status.size) + sizeDifference_);
        return true;
    }
    int OpenForReading(const std::string& path) override {
        if (Fails(Operation::OpenForReading, RoleOf(path))) return -1;
        return Remember(PosixFileSystem::OpenForReading(path), Role::Source);
    }
    int CreateUnnamed(const std::string& directory) override {
        if (!unnamed_) {
            errno = EOPNOTSUPP;
            return -1;
        }
        if (Fails(Operation::CreateUnnamed, Role::Output)) return -1;
        return Remember(PosixFileSystem::CreateUnnamed(directory), Role::Output);
    }
    int CreateUnique(std::string& nameTemplate) override {
        if (Fails(Operation::CreateUnique, Role::Output)) return -1;
        const int fd = PosixFileSystem::CreateUnique(nameTemplate);
        outputName_ = nameTemplate;
        return Remember(fd, Role::Output);
    }
    int64_t Read(int fd, void* destination, size_t length) override {
        const Role role = RoleOf(fd);
        if (Fails(Operation::Read, role)) return -1;
        if (role == Role::Source) mostAhead_ = std::max(mostAhead_, ++sourceReads_ - outputWrites_);
        return PosixFileSystem::Read(fd, destination, length);
    }
    bool Write(int fd, const void* source, size_t length) override {
        const Role role = RoleOf(fd);
        if (Fails(Operation::Write, role)) return false;
        outputWrites_ += role == Role::Output;
        return PosixFileSystem::Write(fd, source, length);
    }
    bool Rewind(int fd) override { return !Fails(Operation::Rewind, RoleOf(fd)) && PosixFileSystem::Rewind(fd); }
    bool Flush(int fd) override { return !Fails(Operation::Flush, RoleOf(fd)) && PosixFileSystem::Flush(fd); }
    bool Close(int fd) override {
        const Role role = RoleOf(fd);
        roles_.erase(fd);
        // A failed close has still let go of the descriptor.
        const bool closed = PosixFileSystem::Close(fd);
        return !Fails(Operation::Close, role) && closed;
    }
    bool Link(int fd, const std::string& name, const std::string& target) override {
        return !Fails(Operation::Link, Role::Output) && PosixFileSystem::Link(fd, name, target);
    }
    bool Rename(const std::string& from, const std::string& to) override {
        return !Fails(Operation::Rename, Role::Output) && PosixFileSystem::Rename(from, to);
    }
    bool Remove(const std::string& path) override {
        return !Fails(Operation::Remove, RoleOf(path)) && PosixFileSystem::Remove(path);
    }

private:
    // The source is X or X.ebz; the output X.ebz, X, or a temporary name.
    static Role RoleOf(const std::string& name) {
        return name.find(".ebz-") != std::string::npos ? Role::Output : Role::Source;
    }
    Role RoleOf(int fd) const {
        const auto found = roles_.find(fd);
        return found == roles_.end() ? Role::Any : found->second;
    }
    int Remember(int fd, Role role) {
        if (fd >= 0) roles_[fd] = role;
        return fd;
    }
    bool Fails(Operation operation, Role role) {
        if (!armed_ || operation != fault_.operation || (fault_.role != Role::Any && role != fault_.role)) return false;
        if (++calls_ != fault_.occurrence) return false;
        if (race_) {
            race_();
            return false;
        }
        errno = fault_.error;
        return true;
    }

    Fault fault_{};
    std::function<void()> race_;
    bool armed_ = false;
    bool unnamed_ = true;
    int calls_ = 0;
    int64_t sizeDifference_ = 0;
    std::map<int, Role> roles_;
    std::string outputName_;
    int sourceReads_ = 0;
    int outputWrites_ = 0;
    int mostAhead_ = 0;
};

// Keeps every progress value.
class ProgressRecorder : public compressor::ProgressSink {
public:
    void Progress(int thousandths) override { values.push_back(thousandths); }
    std::vector<int> values;
};

// The names in a directory, subdirectories included, relative to it.
inline std::set<std::string> NamesIn(const std::filesystem::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
        names.insert(std::filesystem::relative(entry.path(), directory).string());
    return names;
}

// Random bytes: no slice of them gets shorter when deflated.
inline std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed = 1) {
    std::vector<uint8_t> bytes(size);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// The uncompressed data as the viewer's file layer reads it.
std::vector<uint8_t> ReadThroughBookFile(const std::filesystem::path& plainName);

// Runs one compression with the given file system, English messages.
struct CompressionResult {
    int result;
    int64_t sourceSize;
    int64_t compressedSize;
    std::vector<eb::RecordingNotifier::Notice> notices;
};
CompressionResult CompressFile(const std::filesystem::path& file, int level, unsigned jobs = 1,
                               FileSystem* files = nullptr,
                               compressor::Language language = compressor::Language::English,
                               compressor::Existing existing = compressor::Existing::Keep);

// What the command line printed and how it ended.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};
// Runs the command line in this process, on `files` or the real file system.
Outcome RunProgram(const std::vector<std::string>& arguments,
                   compressor::Language language = compressor::Language::English, FileSystem* files = nullptr);

}  // namespace compressortest
