#pragma once

// A transport stream spliced from recordings (a broadcast that switches to
// an advertisement, a recorder that joins its parts) may start its clock
// again where the parts meet. The broadcaster says so: the adaptation field
// of the packet where the new clock begins sets its discontinuity
// indicator. Players follow the new clock from there on, as does the ffmpeg
// program's copy: the times after the restart go on where those before it
// ended, one step of each stream later. CTimeRestarts gives the packets of
// such a file those times, read from the file's start in the order stored,
// so that every reader (the reading of every packet at the open, decoding,
// copies) sees one clock running from the file's start to its end.
//
// A DVD's VOB file says so too: each cell (a recording of its own, joined
// by the authoring program) may start its clock again, and the navigation
// pack that starts the cell names it. A cell change is followed as a
// flagged restart is.
//
// A jump of the times where nothing says the clock restarts is no restart:
// it is left to the checks of damaged times.

#include "SolvaneFF.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Solvane {

// The byte positions of the transport stream packets of the file at `path`
// whose adaptation field flags a discontinuity, or of a VOB's navigation
// packs where its cell changes, in file order; empty where the file is
// neither (a transport stream of 188 or 192 bytes a packet, a program
// stream in sectors) or flags none.
std::vector<int64_t> FlaggedRestarts(const std::string& path);

class CTimeRestarts
{
public:
    // `flagged`: FlaggedRestarts of the file.
    explicit CTimeRestarts(std::vector<int64_t> flagged) : m_flagged(std::move(flagged)) {}

    // The file is read again from its start.
    void Restart();
    // Moves the times of the next packet read, stored at byte `pos` (-1
    // unknown), of stream `index` (time base `tb`), where the clock restarted
    // at a flagged place before it; `duration` is how long it lasts (0 where
    // the container does not say).
    void Retime(int index, AVRational tb, int64_t pos, int64_t duration, int64_t* pts, int64_t* dts);
    void Retime(const AVFormatContext* ctx, AVPacket* packet);
    // Whether a restart was followed since the file's start.
    bool Followed() const { return m_followed; }

private:
    // Whether a flagged packet lies after byte `from` and at or before `to`.
    bool FlaggedBetween(int64_t from, int64_t to) const;

    struct Reached
    {
        bool known = false;
        int64_t lastUs = 0; // the last time read, moved
        int64_t nextUs = 0; // where the next packet is due
        int64_t stepUs = 0; // the last step between its times
        int64_t pos = -1;   // where the last packet was stored
    };
    std::vector<int64_t> m_flagged;
    std::vector<Reached> m_streams;
    int64_t m_offsetUs = 0;
    bool m_followed = false;
};

} // namespace Solvane
