#include "CompressWorker.h"

#include <exception>

namespace compressor {

void CompressWorker(CompressionJob& job, const CompressorEnvironment& environment, CompressionListener& listener) {
    job.succeeded = false;
    job.sourceSize = 0;
    job.compressedSize = 0;
    // Whatever happens in between, the listener hears Finished, or the
    // window would wait for this file for ever.
    try {
        FileCompressor compressor(environment);
        if (compressor.Compress(job.path, job.level, listener, job.existing) == 0) {
            job.succeeded = true;
            job.sourceSize = compressor.sourceSize();
            job.compressedSize = compressor.compressedSize();
        }
    } catch (const std::exception&) {
        NotifyFailure(environment, MessageId::CompressionFailed);
    }
    listener.Finished();
}

}  // namespace compressor
