#pragma once
#include <cstdint>
#include <string>

#include "FileCompressor.h"

namespace compressor {

// The record a run hands to the worker for each file: the window (or the
// command line) fills in the path and level, the worker the outcome.
struct CompressionJob {
    std::string path;
    int level = 0;
    Existing existing = Existing::Keep;  // what to do with an X.ebz already there
    bool succeeded = false;
    int64_t sourceSize = 0;
    int64_t compressedSize = 0;
};

// What the worker tells whoever started it. The window turns these into
// events on its own thread; the calls come from the worker's thread.
class CompressionListener : public ProgressSink {
public:
    // Called exactly once per job, after every Progress call, as the worker's
    // last action; the job may be read from then on.
    virtual void Finished() = 0;
};

// Compresses the job's file and fills in the job. Runs on the worker thread;
// touches nothing of the caller's but the job and the listener.
void CompressWorker(CompressionJob& job, const CompressorEnvironment& environment, CompressionListener& listener);

}  // namespace compressor
