#pragma once

// Files attached to a movie beside its streams (the fonts its styled
// subtitles name), as Matroska keeps them: read from a source, and written
// into an output whose container holds them.

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>
#include <vector>

namespace Moorland {
struct AttachedFile;
}

namespace Solvane {

struct AttachedFileCopy
{
    std::string name;     // the file's own name ("DejaVuSans.ttf")
    std::string mimeType; // "" when the source states none
    std::string bytes;
    AVCodecID codec = AV_CODEC_ID_NONE;
};

// The files attached to an opened source, in its stream order; a stream of
// attachment type without a name or bytes is no file.
std::vector<AttachedFileCopy> AttachedFilesOf(const AVFormatContext* in);
// The attached file at `index` of the source's files as the media layer
// hands it out (pointing into the source's own description); false past
// the last one.
bool DescribeAttachedFile(const AVFormatContext* in, int index, Moorland::AttachedFile* file);
// Whether the muxer's writer keeps attached files (Matroska does; MP4,
// QuickTime and AVI refuse them; a transport stream would carry them as
// data no player reads, so it holds none).
bool MuxerHoldsAttachedFiles(const AVOutputFormat* muxer);
// Adds the file to the output as an attachment stream; before its header.
void AddAttachedFile(AVFormatContext* out, const std::string& name, const std::string& mimeType,
                     const std::string& bytes, AVCodecID codec);
// A copy of a file as the media layer hands it out.
AttachedFileCopy CopyOfAttachedFile(const Moorland::AttachedFile& file);
// Adds the files to an output whose container holds them; leaves them out
// of one that doesn't.
void KeepAttachedFiles(AVFormatContext* out, const std::vector<AttachedFileCopy>& files);
// Whether `files` holds one of the same name and bytes already: a join of
// clips from one source keeps their font once.
bool HoldsAttachedFile(const std::vector<AttachedFileCopy>& files, const AttachedFileCopy& file);

} // namespace Solvane
