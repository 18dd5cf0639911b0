/*
 * Lets a second demuxer read a file through the AVIOContext that a first one already has open. The
 * second reader's position is a number of its own: a seek changes just that number, and a read
 * first moves the shared context there. The shared context's old position is noted at construction
 * and restored at destruction, so a CProbedBytes must outlive the demuxer opened over it and go
 * before the first demuxer closes its file.
 */
#include "ProbedBytes.h"

#include <new>

namespace Solvane {

int SharedReading::Read(void* opaque, uint8_t* buffer, int size)
{
    SharedReading* self = static_cast<SharedReading*>(opaque);
    if (self->stop.callback && self->stop.callback(self->stop.opaque))
        return AVERROR_EXIT;
    // A seek made here, or a read by the first demuxer, may have left the shared context
    // elsewhere, so its position is checked before every read.
    if (avio_tell(self->pb) != self->at) {
        const int64_t sought = avio_seek(self->pb, self->at, SEEK_SET);
        if (sought < 0)
            return static_cast<int>(sought);
    }
    const int got = avio_read(self->pb, buffer, size);
    if (got > 0)
        self->at += got;
    // FFmpeg expects a read callback to report the end as AVERROR_EOF, not as 0.
    return got == 0 ? AVERROR_EOF : got;
}

int64_t SharedReading::Seek(void* opaque, int64_t offset, int whence)
{
    SharedReading* self = static_cast<SharedReading*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return avio_size(self->pb);
    int64_t to = offset;
    if (whence == SEEK_CUR)
        to = self->at + offset;
    else if (whence == SEEK_END) {
        const int64_t size = avio_size(self->pb);
        if (size < 0)
            return size;
        to = size + offset;
    } else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    if (to < 0)
        return AVERROR(EINVAL);
    // The shared context stays put until the next Read. With a size of 1000, SEEK_END and an
    // offset of -100 give 900 here.
    self->at = to;
    return to;
}

CProbedBytes::CProbedBytes(const AVFormatContext* probed)
{
    AVIOContext* pb = probed ? probed->pb : nullptr;
    const int64_t at = pb ? avio_tell(pb) : -1;
    if (!pb || !(pb->seekable & AVIO_SEEKABLE_NORMAL) || at < 0)
        return;
    // Set only for a seekable file: the destructor leaves the others alone.
    m_pb = pb;
    m_at = at;
    const int size = 32 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(size));
    if (!buffer)
        throw std::bad_alloc();
    m_shared.pb = pb;
    m_shared.at = 0;
    m_io.reset(avio_alloc_context(buffer, size, 0, &m_shared, &SharedReading::Read, nullptr, &SharedReading::Seek));
    if (!m_io) {
        // No context took the buffer over, so it is freed here.
        av_free(buffer);
        throw std::bad_alloc();
    }
    m_io->seekable = AVIO_SEEKABLE_NORMAL;
}

CProbedBytes::~CProbedBytes()
{
    // However the reading ended, the probe reads on from where it was.
    if (m_pb && avio_tell(m_pb) != m_at)
        avio_seek(m_pb, m_at, SEEK_SET);
}

FF::InputFormatPtr OpenLikeProbe(const AVFormatContext* probed, CProbedBytes& bytes)
{
    if (!probed || !bytes.Io())
        return nullptr;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw std::bad_alloc();
    // It stops where the probe's reading would, and times its pictures as
    // the probe was told to.
    raw->interrupt_callback = probed->interrupt_callback;
    bytes.StopWith(probed->interrupt_callback);
    raw->flags |= probed->flags & AVFMT_FLAG_GENPTS;
    raw->pb = bytes.Io();
    // avformat_open_input frees the context itself when it fails.
    if (avformat_open_input(&raw, probed->url ? probed->url : "", probed->iformat, nullptr) < 0)
        return nullptr;
    FF::InputFormatPtr ctx(raw);
    // Some formats show their streams only as packets are read, so the counts are compared after
    // this.
    if (avformat_find_stream_info(raw, nullptr) < 0 || raw->nb_streams != probed->nb_streams)
        return nullptr;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* mine = raw->streams[i];
        const AVStream* theirs = probed->streams[i];
        if (mine->id != theirs->id || mine->codecpar->codec_type != theirs->codecpar->codec_type ||
            av_cmp_q(mine->time_base, theirs->time_base) != 0)
            return nullptr;
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        raw->streams[i]->discard = probed->streams[i]->discard;
    return ctx;
}

} // namespace Solvane
