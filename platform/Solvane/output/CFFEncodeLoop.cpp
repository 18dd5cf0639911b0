/*
 * Moves frames into an encoder and its packets out to a sink, reusing one packet allocated at
 * construction. That packet holds no data between sink calls, whether the sink returned or threw.
 */
#include "CFFEncodeLoop.h"

#include "CBaseException.h"
#include "FFErrors.h"

namespace Solvane {

CFFEncodeLoop::CFFEncodeLoop(AVCodecContext* encoder) : m_encoder(encoder), m_packet(FF::MakePacket()) {}

void CFFEncodeLoop::Fail(int err, const char* what) const
{
    const bool video = m_encoder->codec_type == AVMEDIA_TYPE_VIDEO;
    ::FF::FailStep(QB_ERR_MEDIA, video ? MediaStep::EncodePictures : MediaStep::EncodeSound, err, m_file,
                   video ? "video" : "audio", what ? what : "", __LINE__, __FILE__);
}

void CFFEncodeLoop::Send(const AVFrame* frame, const char* what, const Sink& sink)
{
    // A second end is no failure: the encoder has ended already.
    int err = avcodec_send_frame(m_encoder, frame);
    if (err < 0 && err != AVERROR_EOF)
        Fail(err, what);
    AVPacket* packet = m_packet.get();
    for (;;) {
        err = avcodec_receive_packet(m_encoder, packet);
        // EAGAIN asks for another frame and EOF ends a drain, so both are normal ends of this
        // call.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return;
        if (err < 0)
            Fail(err, what);
        try {
            sink(packet);
        } catch (...) {
            // The packet outlives this call, so its data is released before the sink's exception
            // goes on.
            av_packet_unref(packet);
            throw;
        }
        av_packet_unref(packet);
    }
}

} // namespace Solvane
