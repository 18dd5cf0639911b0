#pragma once

// The bytes of a file read through the reader that has it open, at a
// position of their own: a second reader of the file that does not open it
// again. The looks at a file's end that its probe takes (where its streams
// end, whether it was cut) go through them, and so does the reading of every
// packet's time, so that the reader that probed the file is left where it
// was and a job's copy reads on with it.

#include "FFOwners.h"
#include "SolvaneFF.h"

#include <cstdint>
#include <string>

namespace Solvane {

// What reads the bytes of `pb` for a second reader. Where the first
// reader is left is its own business: the caller puts it back. FFmpeg asks
// a reader's stop only of the files it opens itself: this one asks `stop`
// before each read, as FFmpeg's own file reading does, so that the reading's
// limits hold here too.
struct SharedReading
{
    AVIOContext* pb = nullptr;
    int64_t at = 0;
    AVIOInterruptCB stop{nullptr, nullptr};

    static int Read(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);
};

// The bytes of the file `probed` reads, for a second reader, while this
// lives; `probed`'s own reader is put back where it was when it goes, however
// the second reading ended. Io() is null where the file can't seek: a
// second reader must then open the file itself.
class CProbedBytes
{
public:
    explicit CProbedBytes(const AVFormatContext* probed);
    ~CProbedBytes();
    CProbedBytes(const CProbedBytes&) = delete;
    CProbedBytes& operator=(const CProbedBytes&) = delete;

    AVIOContext* Io() const { return m_io.get(); }
    // The stop the second reading asks before each read.
    void StopWith(AVIOInterruptCB stop) { m_shared.stop = stop; }

private:
    SharedReading m_shared;
    AVIOContext* m_pb = nullptr;
    int64_t m_at = -1;
    FF::AVIOContextPtr m_io;
};

// A second demuxer of the file `probed` reads, over `bytes`, that finds
// the file's streams as `probed`'s did: the same streams, in the same order,
// with the same ids, so that what it reads stands for what `probed` would.
// Null where it can't be had (the file can't seek, or the streams it finds
// differ).
FF::InputFormatPtr OpenLikeProbe(const AVFormatContext* probed, CProbedBytes& bytes);

} // namespace Solvane
