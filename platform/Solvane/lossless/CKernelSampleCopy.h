#pragma once

// The media data of a whole copy moved by the kernel. The source's demuxer
// reads through Input(): its header and index as they are, then, once
// StartSamples() was called, each sample it asks for is left unread in the
// packet's buffer (its first bytes zeroed; of a picture in H.264 or HEVC,
// the heads of its NAL units read, for the demuxer's parser) and the buffer
// is remembered
// with the source bytes it stands for. The muxer writes through Output():
// where it writes such a buffer, the source's bytes are copied from file to
// file in the kernel (copy_file_range, adjacent samples joined into one
// run), or with large reads and writes where the kernel can't copy between
// the two files; what else it writes (the header, the index) is written as
// it comes. The runs are copied on a thread of their own while the muxer
// goes on through the rest of the samples. Only a copy that hands every packet on unchanged and whose
// muxer reads nothing of the packets but their first bytes may use it
// (KernelCopyFits).

#include "FFOwners.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Solvane {

// Whether a copy of `in`'s streams `kept` (source stream indexes, the
// picture stream first) written whole, in the order and form they come, by
// the muxer `muxer` may take its media data from the source file by
// KernelCopy: where its samples, in the order the muxer writes them, lie in
// long runs of adjacent bytes (finely interleaved samples are copied the
// ordinary way). `checkSets`: the first H.264 picture must carry no
// parameter sets of its own (a copy that renumbers them would change them);
// the copy reads the others' as it goes (CKernelSampleCopy::CheckSets).
// Reads the source's box headers and a few bytes of its samples.
// `source`: the file already open (the kernel copy's Descriptor()), read
// through a duplicate of it; -1 opens `in`'s file by its name.
bool KernelCopyFits(const AVFormatContext* in, const std::vector<int>& kept, const AVOutputFormat* muxer,
                    bool checkSets, int source = -1);

// Whether a whole copy may have the kernel copy its samples:
// FABLECUT_KERNEL_COPY=0 says never.
bool KernelCopyAllowed();

class CKernelSampleCopy;
// The source opened for a kernel copy; null where it can't be opened (its
// demuxer then names the reason).
std::unique_ptr<CKernelSampleCopy> OpenKernelCopy(const std::string& source);

class CKernelSampleCopy
{
public:
    // Opens the source file; throws when it can't.
    explicit CKernelSampleCopy(const std::string& source);
    ~CKernelSampleCopy();
    // A fresh copy of the same source through a duplicate of this one's
    // descriptor: the very file this one opened, even where its name now
    // stands for another. Throws when it can't.
    std::unique_ptr<CKernelSampleCopy> Again() const;
    // The source's descriptor, open while this lives.
    int Descriptor() const { return m_in; }
    CKernelSampleCopy(const CKernelSampleCopy&) = delete;
    CKernelSampleCopy& operator=(const CKernelSampleCopy&) = delete;

    // A new reading context on the source for a demuxer to open (set as its
    // pb with AVFMT_FLAG_CUSTOM_IO); owned here, reading everything as it is
    // until StartSamples (a file still being written, on as it grows).
    AVIOContext* Input();
    // Before StartSamples: the H.264 pictures of stream `stream` must carry
    // no parameter sets but `described` (each a unit without its length
    // field) and read as whole NAL units. Each picture is checked as its
    // heads are read, and so is every picture read whole (before the
    // samples, or where the demuxer reads one in pieces): one that fails
    // ends the reading with an error, and SetsMet() then says that the
    // copy must be made again, the ordinary way.
    void CheckSets(int stream, std::vector<std::string> described);
    bool SetsMet() const { return m_setsMet; }
    // From now on the samples of `in` (its index) are left unread, but for
    // the first sample of each stream, which the copy looks into.
    void StartSamples(AVFormatContext* in);
    // Creates (or empties) the output file and gives the context the muxer
    // writes through (its pb, with AVFMT_FLAG_CUSTOM_IO); owned here.
    AVIOContext* Output(const std::string& path);
    // Copies what is still pending and closes the output; throws naming the
    // file on a failure (a full disk).
    void Finish();
    // Whether the kernel refused to copy between the two files, so that the
    // bytes went through large reads and writes instead.
    bool KernelRefused() const { return m_refused.load(); }

private:
    // The source `source` names, already open as `descriptor` (duplicated here).
    CKernelSampleCopy(const std::string& source, int descriptor);
    // Takes `descriptor` as the source's; throws, closing it, when it can't be read.
    void TakeSource(int descriptor);

    struct Unread
    {
        int64_t pos;
        size_t size;
    };
    struct Run
    {
        int64_t from = 0;
        int64_t to = 0;
        size_t size = 0;
    };

    static int ReadSource(void* opaque, uint8_t* buf, int size);
    static int64_t SeekSource(void* opaque, int64_t offset, int whence);
    static int WriteOutput(void* opaque, uint8_t* buf, int size);
    static int64_t SeekOutput(void* opaque, int64_t offset, int whence);
    int Read(uint8_t* buf, int size);
    // Before the samples: the size of a source still being written, as it is now.
    void TakeGrowth();
    // Keeps the output's first failure (either thread's).
    void Fail(int err);
    int Write(const uint8_t* buf, int size);
    // The bytes as they are, at the output's position.
    int Put(const uint8_t* data, size_t size);
    // `size` source bytes from `from` at the output's position.
    int PutSource(int64_t from, size_t size);
    // The pending run handed to the copying thread; 0, or the first
    // failure of the output (a negative FFmpeg error).
    int HandOn();
    // HandOn, then waits until every run handed on is in the file.
    int Flush();
    // The copying thread: runs as they are handed on, in order.
    void CopyRuns();
    void StopCopying();
    int CopyRun(Run run);
    int CopyWithReads(Run run);

    std::string m_sourcePath;
    std::string m_outputPath;
    int m_in = -1;
    int m_out = -1;
    int64_t m_inSize = 0;
    int64_t m_inPos = 0;
    int64_t m_outPos = 0;
    int64_t m_outEnd = 0;
    bool m_samples = false;
    std::atomic<bool> m_refused{false};
    // The first failure of the output, an FFmpeg error (either thread's).
    std::atomic<int> m_error{0};
    std::vector<FF::AVIOContextPtr> m_inputs;
    FF::AVIOContextPtr m_output;
    // The samples of H.264 and HEVC pictures: their length fields' size,
    // and how much of a picture's slice is read.
    struct NalSample
    {
        int lengthSize;
        bool hevc;
        size_t head;
        bool checkSets; // an H.264 picture checked for its parameter sets (CheckSets)
    };
    // The heads of an H.264 or HEVC sample's NAL units, read into its
    // buffer: what the demuxer's parser reads of it (its key flag comes
    // from there). 0, or a negative FFmpeg error.
    int ReadNalHeads(uint8_t* buf, int64_t pos, size_t size, const NalSample& nal);
    // `count` source bytes from `from`; 0, or a negative FFmpeg error.
    int ReadAt(uint8_t* to, int64_t from, size_t count) const;
    // ReadAt through the heads read ahead (m_ahead).
    int ReadHead(uint8_t* to, int64_t from, size_t count);
    // Where the heads of the pictures after the sample starting at `from`
    // end, as far as one read of them reaches; `from + count` where none
    // comes within it.
    int64_t HeadsEnd(int64_t from, size_t count) const;
    // Source bytes from m_aheadFrom, read with a picture's head for the
    // pictures after it.
    std::vector<uint8_t> m_ahead;
    int64_t m_aheadFrom = 0;
    // Checks the parameter sets of the pictures (CheckSets) that start in
    // [from, to) and were read whole, not through ReadNalHeads.
    void CheckSetsIn(int64_t from, int64_t to);
    // Whether a unit of an H.264 picture is a parameter set the description
    // does not hold.
    bool OtherSet(const uint8_t* unit, size_t len) const;
    // A source sample where it starts: its size, whether it is read as it
    // is (each stream's first), and its NAL units' form (lengthSize 0: none).
    struct Sample
    {
        int64_t pos = 0;
        int64_t size = 0;
        bool readWhole = false;
        NalSample nal{0, false, 0, false};
    };
    // The sample starting at `pos`, null where none does. The demuxer asks
    // for them in the file's order: the one after the last found is looked
    // at first.
    const Sample* SampleAt(int64_t pos);
    // Every sample of the index, by where it starts, one entry a place.
    std::vector<Sample> m_sampleTable;
    size_t m_nextSample = 0;
    // CheckSets: the picture stream and its described sets; whether a
    // picture failed the check; the source's bytes read before the samples
    // (spans, in the order read), whose pictures StartSamples checks.
    int m_setsStream = -1;
    std::vector<std::string> m_described;
    bool m_setsMet = false;
    std::vector<std::pair<int64_t, int64_t>> m_readBefore;
    // Packet buffers left unread, by their address.
    std::map<const uint8_t*, Unread> m_unread;
    Run m_pending;
    // The runs handed on and not copied yet, and the thread that copies them.
    std::thread m_copier;
    std::mutex m_lock;
    std::condition_variable m_handed;
    std::condition_variable m_copied;
    std::deque<Run> m_runs;
    bool m_copying = false; // a run is being copied
    bool m_stop = false;
    std::vector<uint8_t> m_buffer; // for the large reads and writes (the copying thread's)
};

} // namespace Solvane
