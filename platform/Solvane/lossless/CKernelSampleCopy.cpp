#include "CKernelSampleCopy.h"

#include "CBaseException.h"
#include "ContainerRules.h"
#include "FFErrors.h"
#include "FFNalUnits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Solvane {

namespace {

// A run of adjacent samples is handed to the copying thread once it is this
// long, so that the kernel copies while the muxer goes on.
const size_t kHandOnBytes = size_t(8) << 20;

// Runs of adjacent samples shorter than this on the average cost the
// kernel's copy more in calls than the bytes they move: a file whose
// samples interleave so finely takes the ordinary copy.
const int64_t kLeastMeanRunBytes = int64_t(64) << 10;

// FFmpeg's getter leaves the stream as it is but takes it as not const.
const AVIndexEntry* IndexEntry(const AVStream* st, int i)
{
    return avformat_index_get_entry(const_cast<AVStream*>(st), i);
}

// Whether the samples of the streams `kept` of `in`, in the order the
// muxer writes them (by decoding time, at the same time the stream written
// first first), lie in runs of adjacent source bytes long enough on the
// average for the kernel to copy.
bool RunsLong(const AVFormatContext* in, const std::vector<int>& kept)
{
    struct Sample
    {
        int64_t at;
        AVRational timeBase;
        size_t order;
        int64_t pos;
        int64_t size;
    };
    std::vector<Sample> samples;
    for (size_t k = 0; k < kept.size(); ++k) {
        const AVStream* st = in->streams[kept[k]];
        const int count = avformat_index_get_entries_count(st);
        for (int i = 0; i < count; ++i) {
            if (const AVIndexEntry* e = IndexEntry(st, i))
                samples.push_back(Sample{e->timestamp, st->time_base, k, e->pos, e->size});
        }
    }
    std::stable_sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) {
        const int order = av_compare_ts(a.at, a.timeBase, b.at, b.timeBase);
        return order < 0 || (order == 0 && a.order < b.order);
    });
    int64_t runs = 0, bytes = 0, end = -1;
    for (const Sample& sample : samples) {
        runs += sample.pos != end ? 1 : 0;
        bytes += sample.size;
        end = sample.pos + sample.size;
    }
    return bytes >= runs * kLeastMeanRunBytes;
}

// What the muxer may be handed as unread samples: codecs whose packets
// neither the copy nor the MP4 and QuickTime muxers read beyond their
// first bytes.
bool SamplesLeftUnread(const AVCodecParameters* par)
{
    switch (par->codec_id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_HEVC: return par->extradata_size > 0 && NalForm::LengthSize(par) > 0;
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ALAC: return par->extradata_size > 0;
    case AV_CODEC_ID_MOV_TEXT: return true;
    default: return false;
    }
}

// Reads `count` bytes at `from` whole, through interrupted and short
// reads: 0, or FFmpeg's error (EIO where the file ends too soon).
int ReadWhole(int fd, uint8_t* to, size_t count, int64_t from)
{
    while (count > 0) {
        const ssize_t n = ::pread(fd, to, count, static_cast<off_t>(from));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        to += n;
        from += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

// Writes `size` bytes at `*at` whole, through interrupted and short
// writes, `*at` following what is written: 0, or FFmpeg's error (ENOSPC
// where nothing more goes in).
int WriteWhole(int fd, const uint8_t* data, size_t size, int64_t* at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(*at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return AVERROR(n < 0 ? errno : ENOSPC);
        data += n;
        size -= static_cast<size_t>(n);
        *at += n;
    }
    return 0;
}

class CFile
{
public:
    // `open`: the file already open, duplicated; -1 opens `path`.
    CFile(const char* path, int open)
        : m_fd(open >= 0 ? ::fcntl(open, F_DUPFD_CLOEXEC, 0) : ::open(path, O_RDONLY | O_CLOEXEC))
    {}
    ~CFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    bool Open() const { return m_fd >= 0; }
    int64_t Size() const
    {
        struct stat st
        {
        };
        return ::fstat(m_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    bool ReadAt(int64_t pos, void* to, size_t size) const
    {
        return ReadWhole(m_fd, static_cast<uint8_t*>(to), size, pos) == 0;
    }

private:
    int m_fd;
};

// Whether the file is an MP4 or QuickTime file of one index (no fragments):
// its demuxer then reads nothing but samples once its header is read.
bool OneIndex(const CFile& file)
{
    const int64_t size = file.Size();
    int64_t at = 0;
    while (size >= 0 && at + 8 <= size) {
        uint8_t head[16];
        if (!file.ReadAt(at, head, 8))
            return false;
        uint64_t box = (uint64_t(head[0]) << 24) | (uint64_t(head[1]) << 16) | (uint64_t(head[2]) << 8) | head[3];
        if (std::memcmp(head + 4, "moof", 4) == 0)
            return false;
        if (box == 1) {
            if (!file.ReadAt(at + 8, head + 8, 8))
                return false;
            box = 0;
            for (int i = 8; i < 16; ++i)
                box = (box << 8) | head[i];
        } else if (box == 0) {
            return true;
        }
        if (box < 8 || box > static_cast<uint64_t>(size - at))
            return box >= 8 && at + 8 <= size; // a last box cut short is the demuxer's to judge
        at += static_cast<int64_t>(box);
    }
    return true;
}

// What FFmpeg's H.264 parser reads of a picture's first slice at most.
const size_t kH264SliceHead = 1024;

// How far one read of pictures' heads reaches: pictures this close
// together are small, and one read of them all costs less than a call
// for each.
const int64_t kHeadsAhead = int64_t(64) << 10;

// The reading's error once a picture failed the check of its parameter sets.
const int kSetsMet = FFERRTAG('K', 'S', 'E', 'T');

// The NAL unit types of an H.264 sample (length fields of `lengthSize`
// bytes), read header by header; false when the sample does not read.
// Parameter sets the sample carries must be among `described` (else
// `foreignSets` is set). The sample's first bytes, as many as the copy
// reads of it, come in one read and are left in `head`.
bool H264UnitTypes(const CFile& file, const AVIndexEntry& e, int lengthSize, const std::vector<std::string>& described,
                   std::vector<int>& types, bool& foreignSets, std::string& head)
{
    types.clear();
    const int64_t end = e.pos + e.size;
    head.assign(std::min<size_t>(static_cast<size_t>(e.size), static_cast<size_t>(lengthSize) + kH264SliceHead), '\0');
    if (!head.empty() && !file.ReadAt(e.pos, &head[0], head.size()))
        return false;
    const int64_t headEnd = e.pos + static_cast<int64_t>(head.size());
    // `size` bytes from `at`: from the head where it holds them.
    auto readAt = [&](int64_t at, void* to, size_t size) {
        if (at + static_cast<int64_t>(size) <= headEnd) {
            std::memcpy(to, head.data() + (at - e.pos), size);
            return true;
        }
        return file.ReadAt(at, to, size);
    };
    int64_t at = e.pos;
    while (at + lengthSize + 1 <= end) {
        uint8_t unitHead[5];
        if (!readAt(at, unitHead, static_cast<size_t>(lengthSize) + 1))
            return false;
        int64_t len = 0;
        for (int b = 0; b < lengthSize; ++b)
            len = (len << 8) | unitHead[b];
        const int type = unitHead[lengthSize] & 0x1f;
        types.push_back(type);
        if ((type == 7 || type == 8) && len > 0 && len <= 4096 && at + lengthSize + len <= end) {
            std::string unit(static_cast<size_t>(len), '\0');
            if (!readAt(at + lengthSize, &unit[0], unit.size()))
                return false;
            foreignSets = foreignSets || std::find(described.begin(), described.end(), unit) == described.end();
        } else if (type == 7 || type == 8) {
            foreignSets = true;
        }
        at += lengthSize + len;
    }
    return at == end;
}

// The first picture starts the copy as it is only where it is an IDR
// picture; `checkSets`: it carries no parameter sets but the description's.
// The copy reads the other pictures' sets as it reads their heads
// (CKernelSampleCopy::CheckSets), not in a pass of its own.
bool H264Fits(const CFile& file, const AVStream* st, bool checkSets)
{
    const int lengthSize = NalForm::LengthSize(st->codecpar);
    const std::vector<std::string> described = NalForm::ParameterSets(st->codecpar);
    std::vector<int> types;
    bool foreignSets = false;
    std::string head;
    const AVIndexEntry* e = IndexEntry(st, 0);
    if (!e || !H264UnitTypes(file, *e, lengthSize, described, types, foreignSets, head))
        return false;
    return std::find(types.begin(), types.end(), 5) != types.end() && !(checkSets && foreignSets);
}

} // namespace

bool KernelCopyFits(const AVFormatContext* in, const std::vector<int>& kept, const AVOutputFormat* muxer,
                    bool checkSets, int source)
{
    if (!in || !in->iformat || !in->url || !muxer || kept.empty())
        return false;
    if (!Moorland::ContainerRules::TakesKernelCopy(in->iformat->name, muxer->name))
        return false;
    const CFile file(in->url, source);
    if (!file.Open() || !OneIndex(file))
        return false;
    for (size_t k = 0; k < kept.size(); ++k) {
        const int index = kept[k];
        if (index < 0 || index >= static_cast<int>(in->nb_streams))
            return false;
        const AVStream* st = in->streams[index];
        const AVCodecParameters* par = st->codecpar;
        if (!SamplesLeftUnread(par) || avformat_index_get_entries_count(st) <= 0)
            return false;
        const AVIndexEntry* first = IndexEntry(st, 0);
        if (k == 0 && (par->codec_type != AVMEDIA_TYPE_VIDEO || !(first->flags & AVINDEX_KEYFRAME)))
            return false;
        // Pictures an edit list hides are read but not handed on whole:
        // such a file takes the ordinary copy. (Sound's priming samples,
        // hidden alike, are copied whole.)
        const int entries = k == 0 ? avformat_index_get_entries_count(st) : 0;
        for (int e = 0; e < entries; ++e)
            if (IndexEntry(st, e)->flags & AVINDEX_DISCARD_FRAME)
                return false;
        if (par->codec_id == AV_CODEC_ID_H264 && !H264Fits(file, st, checkSets))
            return false;
        if (par->codec_id == AV_CODEC_ID_AAC) {
            // Sound with ADTS headers in an MP4 file loses them in the copy.
            uint8_t head[2] = {0, 0};
            if (first->size >= 2 &&
                (!file.ReadAt(first->pos, head, 2) || (head[0] == 0xFF && (head[1] & 0xF0) == 0xF0)))
                return false;
        }
    }
    return RunsLong(in, kept);
}

bool KernelCopyAllowed()
{
    const char* off = std::getenv("FABLECUT_KERNEL_COPY");
    return !off || std::strcmp(off, "0") != 0;
}

std::unique_ptr<CKernelSampleCopy> OpenKernelCopy(const std::string& source)
{
    try {
        return std::make_unique<CKernelSampleCopy>(source);
    } catch (const CBaseException&) {
        return nullptr;
    }
}

CKernelSampleCopy::CKernelSampleCopy(const std::string& source) : m_sourcePath(source)
{
    TakeSource(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
}

CKernelSampleCopy::CKernelSampleCopy(const std::string& source, int descriptor) : m_sourcePath(source)
{
    TakeSource(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
}

void CKernelSampleCopy::TakeSource(int descriptor)
{
    m_in = descriptor;
    if (m_in < 0)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Can't open the clip's source " + m_sourcePath, errno, m_sourcePath);
    struct stat st
    {
    };
    if (::fstat(m_in, &st) != 0) {
        const int err = errno;
        ::close(m_in);
        m_in = -1;
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Can't open the clip's source " + m_sourcePath, err, m_sourcePath);
    }
    m_inSize = static_cast<int64_t>(st.st_size);
}

std::unique_ptr<CKernelSampleCopy> CKernelSampleCopy::Again() const
{
    return std::unique_ptr<CKernelSampleCopy>(new CKernelSampleCopy(m_sourcePath, m_in));
}

CKernelSampleCopy::~CKernelSampleCopy()
{
    StopCopying();
    if (m_out >= 0)
        ::close(m_out);
    if (m_in >= 0)
        ::close(m_in);
}

AVIOContext* CKernelSampleCopy::Input()
{
    const int size = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(size));
    if (!buffer)
        throw std::bad_alloc();
    AVIOContext* io = avio_alloc_context(buffer, size, 0, this, ReadSource, nullptr, SeekSource);
    if (!io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    m_inputs.emplace_back(io);
    m_samples = false;
    m_inPos = 0;
    return io;
}

void CKernelSampleCopy::CheckSets(int stream, std::vector<std::string> described)
{
    m_setsStream = stream;
    m_described = std::move(described);
}

void CKernelSampleCopy::StartSamples(AVFormatContext* in)
{
    // Packets are read straight into their own buffers from now on, never
    // through the context's: each read then is one sample. (Until now the
    // context read through its buffer, as reading a file does.)
    if (in->pb)
        in->pb->direct = 1;
    m_sampleTable.clear();
    m_nextSample = 0;
    for (unsigned s = 0; s < in->nb_streams; ++s) {
        const AVStream* st = in->streams[s];
        const AVCodecID codec = st->codecpar->codec_id;
        const int lengthSize =
            codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_HEVC ? NalForm::LengthSize(st->codecpar) : 0;
        // FFmpeg's H.264 parser reads at most 1000 bytes of a slice; its
        // HEVC one a slice's header, entry points included.
        const bool hevc = codec == AV_CODEC_ID_HEVC;
        const bool checkSets = static_cast<int>(s) == m_setsStream && codec == AV_CODEC_ID_H264 && lengthSize > 0;
        const NalSample nal{lengthSize, hevc, hevc ? size_t(4096) : kH264SliceHead, checkSets};
        const int count = avformat_index_get_entries_count(st);
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* e = IndexEntry(st, i);
            if (!e)
                continue;
            Sample sample;
            sample.pos = e->pos;
            sample.size = e->size;
            sample.readWhole = i == 0;
            sample.nal = nal;
            m_sampleTable.push_back(sample);
        }
    }
    // One entry a place: where index entries of two streams share one, the
    // later stream's size and NAL form stand, and it is read as it is when
    // it is any stream's first.
    std::stable_sort(m_sampleTable.begin(), m_sampleTable.end(),
                     [](const Sample& a, const Sample& b) { return a.pos < b.pos; });
    size_t kept = 0;
    for (size_t i = 0; i < m_sampleTable.size(); ++i) {
        const Sample& next = m_sampleTable[i];
        if (kept > 0 && m_sampleTable[kept - 1].pos == next.pos) {
            Sample& same = m_sampleTable[kept - 1];
            same.size = next.size;
            same.readWhole = same.readWhole || next.readWhole;
            if (next.nal.lengthSize > 0)
                same.nal = next.nal;
            continue;
        }
        m_sampleTable[kept++] = next;
    }
    m_sampleTable.resize(kept);
    m_samples = true;
    // Pictures the demuxer may have taken from what was read before.
    for (const auto& span : m_readBefore)
        CheckSetsIn(span.first, span.second);
    m_readBefore.clear();
}

void CKernelSampleCopy::CheckSetsIn(int64_t from, int64_t to)
{
    if (m_setsStream < 0)
        return;
    auto at = std::lower_bound(m_sampleTable.begin(), m_sampleTable.end(), from,
                               [](const Sample& s, int64_t p) { return s.pos < p; });
    std::vector<uint8_t> whole;
    for (; at != m_sampleTable.end() && at->pos < to && !m_setsMet; ++at) {
        // The first picture was checked before the copy began.
        if (!at->nal.checkSets || at->readWhole)
            continue;
        whole.resize(static_cast<size_t>(at->size));
        if (ReadNalHeads(whole.data(), at->pos, whole.size(), at->nal) < 0)
            m_setsMet = true; // what can't be read can't be vouched for
    }
}

bool CKernelSampleCopy::OtherSet(const uint8_t* unit, size_t len) const
{
    if (len == 0 || len > 4096)
        return true;
    const std::string set(reinterpret_cast<const char*>(unit), len);
    return std::find(m_described.begin(), m_described.end(), set) == m_described.end();
}

const CKernelSampleCopy::Sample* CKernelSampleCopy::SampleAt(int64_t pos)
{
    if (m_nextSample < m_sampleTable.size() && m_sampleTable[m_nextSample].pos == pos)
        return &m_sampleTable[m_nextSample++];
    const auto at = std::lower_bound(m_sampleTable.begin(), m_sampleTable.end(), pos,
                                     [](const Sample& s, int64_t p) { return s.pos < p; });
    if (at == m_sampleTable.end() || at->pos != pos)
        return nullptr;
    m_nextSample = static_cast<size_t>(at - m_sampleTable.begin()) + 1;
    return &*at;
}

int CKernelSampleCopy::ReadSource(void* opaque, uint8_t* buf, int size)
{
    return static_cast<CKernelSampleCopy*>(opaque)->Read(buf, size);
}

int64_t CKernelSampleCopy::SeekSource(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CKernelSampleCopy*>(opaque);
    if (whence == AVSEEK_SIZE) {
        self->TakeGrowth();
        return self->m_inSize;
    }
    int64_t pos = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_CUR: pos = self->m_inPos + offset; break;
    case SEEK_END: pos = self->m_inSize + offset; break;
    default: break;
    }
    if (pos < 0)
        return AVERROR(EINVAL);
    self->m_inPos = pos;
    return pos;
}

void CKernelSampleCopy::TakeGrowth()
{
    struct stat st
    {
    };
    if (!m_samples && ::fstat(m_in, &st) == 0)
        m_inSize = static_cast<int64_t>(st.st_size);
}

void CKernelSampleCopy::Fail(int err)
{
    int none = 0;
    m_error.compare_exchange_strong(none, err);
}

int CKernelSampleCopy::Read(uint8_t* buf, int size)
{
    if (size <= 0)
        return 0;
    if (m_samples && m_setsMet)
        return kSetsMet;
    if (m_inPos >= m_inSize)
        TakeGrowth();
    if (m_inPos >= m_inSize)
        return AVERROR_EOF;
    const size_t n = static_cast<size_t>(std::min<int64_t>(size, m_inSize - m_inPos));
    // What the buffer held before is gone, whatever comes now.
    auto it = m_unread.lower_bound(buf);
    if (it != m_unread.begin() && std::prev(it)->first + std::prev(it)->second.size > buf)
        --it;
    while (it != m_unread.end() && it->first < buf + n)
        it = m_unread.erase(it);
    // Only a read of one whole sample is left to the kernel: the muxer
    // writes that packet in one piece.
    const Sample* sample = m_samples ? SampleAt(m_inPos) : nullptr;
    if (sample && static_cast<size_t>(sample->size) == n && !sample->readWhole) {
        std::memset(buf, 0, std::min<size_t>(n, 16));
        if (sample->nal.lengthSize > 0) {
            const int err = ReadNalHeads(buf, m_inPos, n, sample->nal);
            if (err < 0)
                return err;
            if (m_setsMet)
                return kSetsMet;
        }
        m_unread[buf] = Unread{m_inPos, n};
        m_inPos += static_cast<int64_t>(n);
        return static_cast<int>(n);
    }
    ssize_t got;
    do {
        got = ::pread(m_in, buf, n, static_cast<off_t>(m_inPos));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR(errno);
    if (got == 0)
        return AVERROR_EOF;
    if (!m_samples) {
        if (!m_readBefore.empty() && m_readBefore.back().second == m_inPos)
            m_readBefore.back().second += got;
        else
            m_readBefore.emplace_back(m_inPos, m_inPos + got);
    }
    if (m_samples)
        CheckSetsIn(m_inPos, m_inPos + got);
    m_inPos += got;
    if (m_setsMet)
        return kSetsMet;
    return static_cast<int>(got);
}

int CKernelSampleCopy::ReadAt(uint8_t* to, int64_t from, size_t count) const
{
    return ReadWhole(m_in, to, count, from);
}

int64_t CKernelSampleCopy::HeadsEnd(int64_t from, size_t count) const
{
    int64_t end = from + static_cast<int64_t>(count);
    // Mostly the sample just found (SampleAt).
    auto at = m_nextSample > 0 && m_nextSample <= m_sampleTable.size() && m_sampleTable[m_nextSample - 1].pos == from
                  ? m_sampleTable.begin() + static_cast<std::ptrdiff_t>(m_nextSample - 1)
                  : std::lower_bound(m_sampleTable.begin(), m_sampleTable.end(), from,
                                     [](const Sample& s, int64_t p) { return s.pos < p; });
    if (at == m_sampleTable.end() || at->pos != from)
        return end;
    // Sound samples between pictures are read over, not asked for.
    for (++at; at != m_sampleTable.end(); ++at) {
        if (at->nal.lengthSize <= 0 || at->readWhole)
            continue;
        const int64_t head = std::min<int64_t>(at->size, at->nal.lengthSize + static_cast<int64_t>(at->nal.head));
        if (at->pos + head - from > kHeadsAhead || at->pos + head > m_inSize)
            break;
        end = at->pos + head;
    }
    return end;
}

int CKernelSampleCopy::ReadHead(uint8_t* to, int64_t from, size_t count)
{
    const int64_t end = from + static_cast<int64_t>(count);
    if (from >= m_aheadFrom && end <= m_aheadFrom + static_cast<int64_t>(m_ahead.size())) {
        std::memcpy(to, m_ahead.data() + (from - m_aheadFrom), count);
        return 0;
    }
    // A sample's first bytes come with the heads of the pictures after it
    // that lie close enough for one read (small pictures, many to a read).
    const int64_t headsEnd = HeadsEnd(from, count);
    if (headsEnd > end) {
        m_ahead.resize(static_cast<size_t>(headsEnd - from));
        if (ReadAt(m_ahead.data(), from, m_ahead.size()) == 0) {
            m_aheadFrom = from;
            std::memcpy(to, m_ahead.data(), count);
            return 0;
        }
        m_ahead.clear();
    }
    return ReadAt(to, from, count);
}

int CKernelSampleCopy::ReadNalHeads(uint8_t* buf, int64_t pos, size_t size, const NalSample& nal)
{
    auto readAt = [&](size_t at, size_t count) { return ReadHead(buf + at, pos + static_cast<int64_t>(at), count); };
    const size_t fields = static_cast<size_t>(nal.lengthSize);
    // The sample's first bytes in one read (a picture of one slice needs no
    // other); `have` bytes from its start are read.
    size_t have = std::min(size, fields + nal.head);
    int err = readAt(0, have);
    // Reads [from, to) where it is not read yet.
    auto need = [&](size_t from, size_t to) {
        if (to <= have)
            return 0;
        const size_t start = std::max(from, have);
        const int r = readAt(start, to - start);
        if (r >= 0 && start == have)
            have = to;
        return r;
    };
    // Past the first slice of an H.264 picture whose sets are checked, only
    // each unit's length field and type are read (and sets whole).
    bool pastSlice = false;
    size_t at = 0;
    while (err >= 0 && at + fields <= size) {
        // The length field and the unit's first bytes.
        const size_t first = std::min(size - at, fields + (pastSlice ? 1 : nal.head));
        if ((err = need(at, at + first)) < 0)
            break;
        size_t len = 0;
        for (size_t b = 0; b < fields; ++b)
            len = (len << 8) | buf[at + b];
        const size_t unit = at + fields;
        if (len > size - unit || (nal.checkSets && unit >= size))
            break;
        // Units other than slices (parameter sets, SEI) are read whole.
        const int type = unit < size ? (nal.hevc ? (buf[unit] >> 1) & 0x3f : buf[unit] & 0x1f) : -1;
        const bool slice = nal.hevc ? type >= 0 && type < 32 : type >= 1 && type <= 5;
        if (!slice && (err = need(at, unit + len)) < 0)
            break;
        if (nal.checkSets && (type == 7 || type == 8) && OtherSet(buf + unit, len))
            m_setsMet = true;
        // FFmpeg's H.264 parser reads no further than the first slice.
        if (slice && !nal.hevc && !nal.checkSets)
            break;
        pastSlice = pastSlice || (slice && nal.checkSets);
        at = unit + len;
    }
    // A checked picture is whole NAL units, end to end.
    if (err >= 0 && nal.checkSets && at != size)
        m_setsMet = true;
    return err < 0 ? err : 0;
}

AVIOContext* CKernelSampleCopy::Output(const std::string& path)
{
    m_outputPath = path;
    m_out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (m_out < 0)
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Can't create the file " + path, errno, path);
    // A file that is there and empty (the job's working name) is written as
    // it is: emptying it again would have ext4 write all of it out at close.
    struct stat st
    {
    };
    if (::fstat(m_out, &st) != 0 || (st.st_size != 0 && ::ftruncate(m_out, 0) != 0))
        QB_THROW_FILE_ERRNO(QB_ERR_FILE_IO, "Can't create the file " + path, errno, path);
    const int size = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(size));
    if (!buffer)
        throw std::bad_alloc();
    AVIOContext* io = avio_alloc_context(buffer, size, 1, this, nullptr, WriteOutput, SeekOutput);
    if (!io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    m_output.reset(io);
    // The muxer's packet data reaches WriteOutput as the packet's own
    // buffer, where an unread sample is told by its address.
    io->direct = 1;
    io->seekable = AVIO_SEEKABLE_NORMAL;
    if (!m_copier.joinable())
        m_copier = std::thread(&CKernelSampleCopy::CopyRuns, this);
    return io;
}

int CKernelSampleCopy::WriteOutput(void* opaque, uint8_t* buf, int size)
{
    return static_cast<CKernelSampleCopy*>(opaque)->Write(buf, size);
}

int64_t CKernelSampleCopy::SeekOutput(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CKernelSampleCopy*>(opaque);
    const int err = self->Flush();
    if (err < 0)
        return err;
    if (whence == AVSEEK_SIZE)
        return self->m_outEnd;
    int64_t pos = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_CUR: pos = self->m_outPos + offset; break;
    case SEEK_END: pos = self->m_outEnd + offset; break;
    default: break;
    }
    if (pos < 0)
        return AVERROR(EINVAL);
    self->m_outPos = pos;
    return pos;
}

int CKernelSampleCopy::Write(const uint8_t* buf, int size)
{
    if (const int failed = m_error.load(); failed < 0)
        return failed;
    // The muxer writes a packet's data in one piece, from its own buffer.
    const auto unread = m_unread.find(buf);
    int err;
    if (unread != m_unread.end() && unread->second.size == static_cast<size_t>(size)) {
        err = PutSource(unread->second.pos, unread->second.size);
        m_unread.erase(unread);
    } else {
        err = Put(buf, static_cast<size_t>(size));
    }
    if (err < 0) {
        Fail(err);
        return err;
    }
    return size;
}

int CKernelSampleCopy::Put(const uint8_t* data, size_t size)
{
    // What the muxer writes itself lies apart from the runs still being
    // copied: it goes on without waiting for them.
    const int err = HandOn();
    if (err < 0)
        return err;
    const int written = WriteWhole(m_out, data, size, &m_outPos);
    if (written < 0)
        return written;
    m_outEnd = std::max(m_outEnd, m_outPos);
    return 0;
}

int CKernelSampleCopy::PutSource(int64_t from, size_t size)
{
    const bool joins = m_pending.size > 0 && m_pending.from + static_cast<int64_t>(m_pending.size) == from &&
                       m_pending.to + static_cast<int64_t>(m_pending.size) == m_outPos;
    if (joins) {
        m_pending.size += size;
    } else {
        const int err = HandOn();
        if (err < 0)
            return err;
        m_pending = Run{from, m_outPos, size};
    }
    m_outPos += static_cast<int64_t>(size);
    m_outEnd = std::max(m_outEnd, m_outPos);
    return m_pending.size >= kHandOnBytes ? HandOn() : 0;
}

int CKernelSampleCopy::HandOn()
{
    const Run run = m_pending;
    m_pending = Run{};
    if (run.size > 0 && m_error.load() >= 0 && !m_copier.joinable()) {
        // No output yet to copy into on a thread of its own.
        if (const int err = CopyRun(run); err < 0)
            Fail(err);
    } else if (run.size > 0 && m_error.load() >= 0) {
        try {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_runs.push_back(run);
        } catch (...) {
            Fail(AVERROR(ENOMEM));
        }
        m_handed.notify_one();
    }
    return m_error.load();
}

int CKernelSampleCopy::Flush()
{
    HandOn();
    std::unique_lock<std::mutex> lock(m_lock);
    m_copied.wait(lock, [this] { return m_runs.empty() && !m_copying; });
    return m_error.load();
}

void CKernelSampleCopy::CopyRuns()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_handed.wait(lock, [this] { return m_stop || !m_runs.empty(); });
        if (m_runs.empty())
            return;
        const Run run = m_runs.front();
        m_runs.pop_front();
        m_copying = true;
        lock.unlock();
        // After a failure the rest is not copied: the output is given up.
        int err = 0;
        if (m_error.load() >= 0) {
            try {
                err = CopyRun(run);
            } catch (...) {
                err = AVERROR(ENOMEM);
            }
        }
        if (err < 0)
            Fail(err);
        lock.lock();
        m_copying = false;
        if (m_runs.empty())
            m_copied.notify_all();
    }
}

void CKernelSampleCopy::StopCopying()
{
    if (!m_copier.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_runs.clear();
    }
    m_handed.notify_one();
    m_copier.join();
}

int CKernelSampleCopy::CopyRun(Run run)
{
    while (run.size > 0 && !m_refused.load()) {
        off64_t from = run.from, to = run.to;
        const ssize_t n = ::copy_file_range(m_in, &from, m_out, &to, run.size, 0);
        if (n > 0) {
            run.from += n;
            run.to += n;
            run.size -= static_cast<size_t>(n);
            continue;
        }
        if (n == 0)
            return AVERROR(EIO); // the source is shorter than its index
        if (errno == EINTR)
            continue;
        // Files the kernel can't copy between (other file systems, a kernel
        // without the call): the rest goes through large reads and writes.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) {
            m_refused = true;
            break;
        }
        return AVERROR(errno);
    }
    if (run.size > 0)
        return CopyWithReads(run);
    return 0;
}

int CKernelSampleCopy::CopyWithReads(Run run)
{
    if (m_buffer.empty())
        m_buffer.resize(8 << 20);
    while (run.size > 0) {
        const size_t chunk = std::min(run.size, m_buffer.size());
        const int read = ReadWhole(m_in, m_buffer.data(), chunk, run.from);
        if (read < 0)
            return read;
        int64_t at = run.to;
        const int written = WriteWhole(m_out, m_buffer.data(), chunk, &at);
        if (written < 0)
            return written;
        run.from += static_cast<int64_t>(chunk);
        run.to += static_cast<int64_t>(chunk);
        run.size -= chunk;
    }
    return 0;
}

void CKernelSampleCopy::Finish()
{
    int err = Flush();
    StopCopying();
    if (m_out >= 0) {
        const int closed = ::close(m_out);
        m_out = -1;
        if (err >= 0 && closed != 0)
            err = AVERROR(errno);
    }
    if (err < 0)
        QB_FAIL_AV(QB_ERR_FILE_IO, MediaStep::WriteOutput, err, m_outputPath);
}

} // namespace Solvane
