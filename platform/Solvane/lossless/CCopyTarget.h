#pragma once

// The container a lossless copy writes, as the copy sees it: which muxer
// writes it, its name in the texts, which of a clip's tracks it keeps, and
// the notices that name what it leaves out.

#include "AttachedFiles.h"
#include "CFFCopyClip.h"
#include "IAccurateTrimManager.h"
#include "SolvaneFF.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Solvane {

struct LosslessTarget
{
    std::string path;      // the file written
    std::string format;    // the muxer's name; empty: by the path's extension, else the source's container
    std::string extension; // the extension the profile names, for the muxer when the path has none
    bool exact = false;    // cut at the exact picture (else at the next key picture)
};

// Each notice once per file: the parts of a split file, clips of one file,
// name what they leave out as the first of them does. A notice of the
// first clip names no clip; `firstClip` is its file.
void SayEachOnce(std::vector<Moorland::LosslessNotice>& notices, const std::string& firstClip);

// A clip's pictures and its chosen sound in its source (ms from the
// source's start): its pictures from where its copy starts to where they
// end, its sound as its file states it (`sound` false: unknown).
struct ClipSoundSpan
{
    int64_t picturesFromMs = 0;
    int64_t picturesToMs = 0;
    bool sound = false;
    int64_t soundFromMs = 0;
    int64_t soundToMs = 0;
};

class CCopyTarget
{
public:
    CCopyTarget() = default;
    // The muxer the target names (ContainerRules::MuxerFor), else the one
    // of the first clip's own container; throws when none fits.
    CCopyTarget(const LosslessTarget& target, const AVFormatContext* firstInput);

    // Null until chosen.
    const AVOutputFormat* Muxer() const { return m_muxer; }
    // The container's name in the texts ("MKV").
    std::string Name() const;
    // Whether the container keeps a stream of the codec.
    bool Holds(AVCodecID id) const;
    // What becomes of a clip's data track in the output: copied, written
    // by the muxer itself (a timecode track), left out, or one with the
    // chapters (a QuickTime chapter track: kept, or named, as they are).
    enum class DataWay { Copied, ByMuxer, LeftOut, AsChapters };
    DataWay DataTrackWay(const AVFormatContext* in, int index, int video) const;

    // Names the first clip's tracks and turn the container can't keep.
    void NoteFirstClipLeftOut(const CFFCopyClip& clip, const std::string& path,
                              std::vector<Moorland::LosslessNotice>& notices) const;
    // Places a later clip's sound, subtitle and data tracks on the output's:
    // each on the next free one of its codec, the first clip's (as Begin
    // adds them) and then those earlier clips added (`added`, their codecs
    // in order). Gives the clip's tracks that find none and the container
    // holds: the output gets a track of its own for each, empty before the
    // clip. Names those it can't hold.
    std::vector<int> PlaceJoinedTracks(const CFFCopyClip& first, const std::vector<AVCodecID>& added,
                                       const CFFCopyClip& clip, const std::string& path,
                                       std::vector<Moorland::LosslessNotice>& notices) const;
    // Names a clip whose sound or pictures start late where the container
    // can't state it.
    void NoteLateStart(const CFFCopyClip& clip, const CopyClipRange& range,
                       std::vector<Moorland::LosslessNotice>& notices) const;
    void NoteLateStart(AVFormatContext* in, int videoIndex, int audioIndex, const CopyClipRange& range,
                       std::vector<Moorland::LosslessNotice>& notices) const;
    // Names a clip that runs to its pictures' end but whose sound runs on
    // past them, where another clip follows it in a join (`keptFromMs`:
    // where its copy starts, negative where nothing of it is kept).
    void NoteSoundPastPictures(const CFFCopyClip& clip, const CopyClipRange& range, int64_t keptFromMs,
                               std::vector<Moorland::LosslessNotice>& notices) const;
    // Whether a gap between one clip's sound and the next one's can be
    // neither stated nor filled: the container states no sound times (its
    // readers count the frames one after the other from the file's start)
    // and no silence in the sound's own codec (`sound`, the output's chosen
    // sound) can be made here.
    bool LeavesSoundGapsUnfilled(const AVCodecParameters* sound) const;
    // Refuses the join of the clips (`spans` and `ranges`, in order) as
    // ContainerRefusesCodec naming the first clip whose sound would play
    // half a frame or more early: the gaps between the end of each clip's
    // sound and the start of the next sound are added up. The first clip's
    // own late start is its notice's (every stream plays from the file's
    // start, as the ffmpeg program's copy writes it).
    void RefuseUnfilledSoundGaps(const AVCodecParameters* sound, const std::vector<ClipSoundSpan>& spans,
                                 const std::vector<CopyClipRange>& ranges) const;
    // Adds a clip's attached files to `kept` where the container holds
    // them, each once; else names each once.
    void KeepAttachedFiles(const AVFormatContext* in, const std::string& path, std::vector<AttachedFileCopy>& kept,
                           std::vector<Moorland::LosslessNotice>& notices) const;

private:
    const AVOutputFormat* m_muxer = nullptr;
};

} // namespace Solvane
