#pragma once

// What the output containers hold and which muxer writes each one, answered
// once for every writer: the lossless copy, the transcode, the packet remux
// and the output page. Containers and codecs go by their FFmpeg names
// ("matroska", "mp4", "mpegts"; "h264", "aac"), so callers outside the media
// layers ask without FFmpeg's types.

#include <string>

struct AVCodecParameters;

namespace Moorland {

class ContainerRules
{
public:
    // The muxer that writes an output: the one the format names, else the
    // one of the path's extension, else that of the profile's extension
    // (".mkv"; ".*" names none). "" when none fits.
    static std::string MuxerFor(const std::string& format, const std::string& path, const std::string& extension);
    // The muxer that writes a file of the source's own container (by its
    // demuxer's name), for an output whose name says nothing of its own.
    // "" when none does.
    static std::string MuxerOfSource(const std::string& demuxer);
    // The container's name in the system's texts: "MKV", "MP4", "M2TS",
    // "QuickTime", "AVI", else FFmpeg's long name of the muxer.
    static std::string DisplayName(const std::string& muxer);

    // Whether the muxer's container holds a stream of the codec as its
    // own, so that players read it back.
    static bool Holds(const std::string& muxer, const std::string& codec);
    // Whether the muxer writes a track for a copy of the data stream `data`
    // describes, as the ffmpeg program's stream copy would (QuickTime keeps
    // a camera's telemetry track; MP4, Matroska and a transport stream hold
    // none). Asked by the media layers, which alone see FFmpeg's types.
    static bool HoldsDataTrack(const std::string& muxer, const AVCodecParameters* data);
    // The lossless outputs' containers that hold the codec, in the texts'
    // names and order: "MKV,MP4,M2TS", "" none.
    static std::string ContainersHolding(const std::string& codec);

    // QuickTime's family (mov, mp4, 3gp, ipod …): a display matrix keeps a
    // picture stream's turn.
    static bool IsQuickTimeFamily(const std::string& muxer);
    // Whether the muxer writes edit lists, which hide what a stream holds
    // before its start.
    static bool KeepsEditLists(const std::string& muxer);
    // Whether the container keeps chapters.
    static bool HoldsChapters(const std::string& muxer);
    // Whether the muxer writes a timecode track of its own from the picture
    // stream's timecode.
    static bool WritesTimecodeTrack(const std::string& muxer);
};

} // namespace Moorland
