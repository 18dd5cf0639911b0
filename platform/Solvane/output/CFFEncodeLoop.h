#pragma once

// FFmpeg's own encoding loop, the one every encoder of the media layer runs
// (the exporter's streams and the QuickTime plug-in's pictures): a frame goes
// in (null: the end, which drains what the encoder still holds), then packets
// come out until the encoder wants more or has ended. Each packet goes to the
// sink in the encoder's time base and is let go after it. An encoder that
// refuses fails its step (encoding the pictures or the sound) of the file
// it writes, with FFmpeg's error; `what` goes to the log.

#include "FFOwners.h"

#include <functional>
#include <string>

namespace Solvane {

class CFFEncodeLoop
{
public:
    using Sink = std::function<void(AVPacket*)>;

    // The encoder stays the caller's and must outlive the loop.
    explicit CFFEncodeLoop(AVCodecContext* encoder);
    CFFEncodeLoop(const CFFEncodeLoop&) = delete;
    CFFEncodeLoop& operator=(const CFFEncodeLoop&) = delete;

    void Send(const AVFrame* frame, const char* what, const Sink& sink);
    // The file the packets go to, which a failure names.
    void SetFile(const std::string& path) { m_file = path; }

private:
    [[noreturn]] void Fail(int err, const char* what) const;

    AVCodecContext* m_encoder;
    std::string m_file;
    FF::PacketPtr m_packet;
};

} // namespace Solvane
