#pragma once

#include "CopiedPacketOrder.h"
#include "FFOwners.h"
#include "SolvaneFF.h"

#include <deque>
#include <functional>

namespace Solvane {

// A new reference to the packet's data, with its times and flags.
FF::PacketPtr ReferencedPacket(const AVPacket* packet);

// A source's pictures read on from where it stands, their times put in
// line as the copy puts them (CCopiedPacketOrder): a look ahead for where a
// clip starts or ends judges by the times the copy gives, so that one stray
// time (a damaged broadcast's) neither ends a range at it nor moves it on.
class CPicturesInLine
{
public:
    // `read` is shown every packet as the source gives it, of every stream.
    // `source` reads the next packet, as av_read_frame does (null: that).
    CPicturesInLine(AVFormatContext* input, int video, std::function<void(const AVPacket*)> read = nullptr,
                    std::function<int(AVPacket*)> source = nullptr)
        : m_input(input), m_video(video), m_order(av_rescale_q(1, AVRational{1, 1}, input->streams[video]->time_base)),
          m_read(std::move(read)), m_source(std::move(source))
    {}

    // The next picture's packet; null at the end of the source or at a
    // read failure, which Failed tells.
    FF::PacketPtr Next();
    bool Failed() const { return m_error < 0 && m_error != AVERROR_EOF; }
    // What the source's last read answered, where it was the end or a
    // failure; 0 while it goes on.
    int ReadEnd() const { return m_error; }

private:
    AVFormatContext* m_input;
    int m_video;
    CCopiedPacketOrder m_order;
    std::function<void(const AVPacket*)> m_read;
    std::function<int(AVPacket*)> m_source;
    std::deque<FF::PacketPtr> m_ready;
    int m_error = 0;
};

} // namespace Solvane
