#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Messages.h"

namespace compressor {

// A name the walk could not take, and why: a folder that cannot be read or
// whose path is too long to open, a file left by an interrupted run.
struct ListProblem {
    std::string path;
    MessageId reason;  // its text has one %s, for the path
};

// The files of one run, gathered the way the window gathers a drop: a named
// file as it is, a named directory with the files at any depth below it,
// except inside directories called exactly "Recycled". Each file is listed
// once, however often and under whatever spelling it was named, and the list
// keeps the order of a sorted list that ignores letter case.
class FileList {
public:
    // Which files a directory contributes.
    enum class Take { AllFiles, CompressedFiles };

    explicit FileList(Take take = Take::AllFiles) : take_(take) {}

    // A name that cannot be examined is listed as a file, so that the run
    // reports it instead of passing over it in silence.
    void Add(const std::string& name);
    const std::vector<std::string>& files() const { return files_; }
    // What could not be listed, in the same order; each counts as a name
    // the run has not processed.
    const std::vector<ListProblem>& problems() const { return problems_; }

private:
    struct Level;

    void AddDirectory(const std::string& directory);
    void ReadFolder(int folder, const std::string& path, std::vector<Level>& levels);
    void AddFile(const std::string& file, uint64_t device, uint64_t inode);
    void AddProblem(const std::string& path, MessageId reason);

    Take take_;
    std::vector<std::string> files_;
    std::vector<ListProblem> problems_;
    std::set<std::pair<uint64_t, uint64_t>> seenFiles_;  // device and inode
    std::set<std::string> seenNames_;                     // names that do not exist, problems
};

// The list box's order: letters compared without regard to case, ties by bytes.
bool ComesBefore(const std::string& a, const std::string& b);

}  // namespace compressor
