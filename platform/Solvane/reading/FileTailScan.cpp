#include "FileTailScan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace Solvane {

namespace {

// Reads [from, from + n) into `out`: the bytes read, fewer where the file
// or a read ends.
int64_t ReadInto(AVIOContext* pb, int64_t from, int64_t n, uint8_t* out)
{
    int64_t got = 0;
    if (avio_seek(pb, from, SEEK_SET) >= 0) {
        while (got < n) {
            const int r = avio_read(pb, out + got, static_cast<int>(std::min<int64_t>(n - got, 1 << 20)));
            if (r <= 0)
                break;
            got += r;
        }
    }
    return got;
}

void ReadAt(AVIOContext* pb, int64_t from, int64_t n, std::vector<uint8_t>& out)
{
    out.resize(static_cast<size_t>(std::max<int64_t>(0, n)));
    out.resize(static_cast<size_t>(ReadInto(pb, from, static_cast<int64_t>(out.size()), out.data())));
}

uint32_t BigEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

uint32_t LittleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
           p[0];
}

// ------------------------------------------------------------ a tail of zeros

// A run of zeros shorter than this at the end of a file is padding.
const int64_t kZeroBlock = 64 << 10;
// The zeros of a tail are read back from the end in pieces of this size.
const int64_t kZeroPiece = 1 << 20;

// Just past the last byte of `bytes` that is not zero; 0 when all are.
int64_t LastDataEnd(const uint8_t* bytes, int64_t n)
{
    int64_t i = n;
    // Eight bytes at a time where they are all zeros.
    while (i >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i - 8, sizeof(word));
        if (word != 0)
            break;
        i -= 8;
    }
    while (i > 0 && bytes[i - 1] == 0)
        --i;
    return i;
}

// Where the file's last hole begins, when the file system keeps one at its
// end (a file made longer without writing, which takes no room): no byte
// from there on was ever written, and all are zeros. `size` when there is
// none or the file system does not tell.
int64_t TrailingHoleStart(const std::string& path, int64_t size)
{
    if (path.empty())
        return size;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return size;
    // Whether [from, size) holds no data: the one question that can be asked
    // of any place, and its answer only turns from no to yes going forward.
    auto noDataFrom = [fd, size](int64_t from) {
        if (from >= size)
            return true;
        errno = 0;
        return ::lseek(fd, static_cast<off_t>(from), SEEK_DATA) < 0 && errno == ENXIO;
    };
    int64_t hole = size;
    if (size > 0 && noDataFrom(size - 1)) {
        // Back in steps that double to a place with data after it, then
        // halving the stretch between.
        int64_t data = -1;
        for (int64_t step = 2; data < 0; step *= 2) {
            const int64_t from = std::max<int64_t>(0, size - step);
            if (!noDataFrom(from))
                data = from;
            else if (from == 0)
                data = hole = 0;
            else
                hole = from;
        }
        while (hole - data > 1) {
            const int64_t middle = data + (hole - data) / 2;
            if (noDataFrom(middle))
                hole = middle;
            else
                data = middle;
        }
    }
    ::close(fd);
    return hole;
}

// ------------------------------------------------------------------ Matroska

// The EBML of Matroska: an element's ID keeps its length marker, its size
// does not; 0 bytes read when the bytes do not hold a whole one.
int EbmlId(const uint8_t* p, const uint8_t* end, uint32_t* id)
{
    if (p >= end || *p == 0)
        return 0;
    int length = 1;
    while (length <= 4 && !(*p & (0x80 >> (length - 1))))
        ++length;
    if (length > 4 || end - p < length)
        return 0;
    uint32_t value = 0;
    for (int i = 0; i < length; ++i)
        value = value << 8 | p[i];
    *id = value;
    return length;
}

const uint64_t kEbmlUnknownSize = ~uint64_t(0);

int EbmlSize(const uint8_t* p, const uint8_t* end, uint64_t* size)
{
    if (p >= end || *p == 0)
        return 0;
    int length = 1;
    while (!(*p & (0x80 >> (length - 1))))
        ++length;
    if (end - p < length)
        return 0;
    uint64_t value = *p & (0xFF >> length);
    bool allOnes = value == (0xFFu >> length);
    for (int i = 1; i < length; ++i) {
        value = value << 8 | p[i];
        allOnes = allOnes && p[i] == 0xFF;
    }
    *size = allOnes ? kEbmlUnknownSize : value;
    return length;
}

const uint32_t kMkvCluster = 0x1F43B675;
const uint32_t kMkvClusterTime = 0xE7;
const uint32_t kMkvSimpleBlock = 0xA3;
const uint32_t kMkvBlockGroup = 0xA0;
const uint32_t kMkvBlock = 0xA1;
const uint32_t kMkvCrc32 = 0xBF;
const uint32_t kMkvVoid = 0xEC;

// A cluster's time comes first, after its checksum and perhaps some
// padding: a "cluster" whose time lies behind more is data that only looks
// like one, and is let go before the bytes after it are walked.
const int kMaxElementsBeforeTime = 4;
// The last stretch of a Matroska file is read in pieces of this size, from
// its end back, as far as the look for clusters goes.
const int64_t kMatroskaPiece = 1 << 20;
// Beyond this a cluster's time is no time a file holds, and a block's
// offset (16 bits) added to it can't overflow.
const uint64_t kMaxClusterTime = static_cast<uint64_t>(INT64_MAX) / 2;

const uint32_t kMkvEbmlHeader = 0x1A45DFA3;
const uint32_t kMkvSegment = 0x18538067;
const uint32_t kMkvTracks = 0x1654AE6B;
const uint32_t kMkvTrackEntry = 0xAE;
const uint32_t kMkvTrackNumber = 0xD7;
const uint32_t kMkvTrackType = 0x83;

// An element at `p` of `end`: its ID, where its data begins and ends (the
// end of the bytes for an unknown or too large size); false when the bytes
// hold no whole header.
struct Element
{
    uint32_t id = 0;
    const uint8_t* data = nullptr;
    const uint8_t* end = nullptr;
    bool sized = false;
};

bool ReadElement(const uint8_t* p, const uint8_t* end, Element* e)
{
    uint64_t size = 0;
    const int n = EbmlId(p, end, &e->id);
    const int k = n ? EbmlSize(p + n, end, &size) : 0;
    if (k == 0)
        return false;
    e->data = p + n + k;
    e->sized = size != kEbmlUnknownSize && size <= static_cast<uint64_t>(end - e->data);
    e->end = e->sized ? e->data + size : end;
    return true;
}

uint64_t ElementUint(const Element& e)
{
    uint64_t value = 0;
    for (const uint8_t* q = e.data; q < e.end && q < e.data + 8; ++q)
        value = value << 8 | *q;
    return value;
}

bool IsMkvTopLevel(uint32_t id)
{
    // Cluster, Cues, Tags, Attachments, Chapters, SeekHead, Info, Tracks,
    // and a Segment or EBML header of a file joined on.
    return id == kMkvCluster || id == 0x1C53BB6B || id == 0x1254C367 || id == 0x1941A469 || id == 0x1043A770 ||
           id == 0x114D9B74 || id == 0x1549A966 || id == 0x1654AE6B || id == 0x18538067 || id == 0x1A45DFA3;
}

// The time of the cluster at `p` (its header read, `*body` set to its
// first element after the time and `*clusterEnd` to its end); kNoTime when
// `p` starts no cluster with its time first. Reads a bounded number of bytes.
int64_t ClusterTime(const uint8_t* p, const uint8_t* end, const uint8_t** body, const uint8_t** clusterEnd,
                    int64_t* overrun)
{
    uint32_t id = 0;
    uint64_t size = 0;
    int n = EbmlId(p, end, &id);
    if (n == 0 || id != kMkvCluster)
        return kNoTime;
    p += n;
    if ((n = EbmlSize(p, end, &size)) == 0)
        return kNoTime;
    p += n;
    const uint8_t* last = size != kEbmlUnknownSize && size < static_cast<uint64_t>(end - p) ? p + size : end;
    const int64_t pastEnd =
        size != kEbmlUnknownSize && size > static_cast<uint64_t>(end - p)
            ? static_cast<int64_t>(std::min<uint64_t>(size - static_cast<uint64_t>(end - p), INT64_MAX))
            : 0;
    for (int skipped = 0;; ++skipped) {
        if ((n = EbmlId(p, last, &id)) == 0)
            return kNoTime;
        if (id != kMkvCrc32 && id != kMkvVoid)
            break;
        const int k = EbmlSize(p + n, last, &size);
        if (skipped == kMaxElementsBeforeTime || k == 0 || size > 255 || size > static_cast<uint64_t>(last - p - n - k))
            return kNoTime;
        p += n + k + size;
    }
    if (id != kMkvClusterTime)
        return kNoTime;
    p += n;
    uint64_t timeSize = 0;
    if ((n = EbmlSize(p, last, &timeSize)) == 0 || timeSize < 1 || timeSize > 8 ||
        timeSize > static_cast<uint64_t>(last - p - n))
        return kNoTime;
    p += n;
    uint64_t time = 0;
    for (uint64_t i = 0; i < timeSize; ++i)
        time = time << 8 | *p++;
    if (time > kMaxClusterTime)
        return kNoTime;
    *body = p;
    *clusterEnd = last;
    *overrun = pastEnd;
    return static_cast<int64_t>(time);
}

// How many bytes an element of `size` lacks where `room` bytes are left.
int64_t Overrun(uint64_t size, int64_t room)
{
    if (size == kEbmlUnknownSize || size <= static_cast<uint64_t>(room))
        return 0;
    return static_cast<int64_t>(std::min<uint64_t>(size - static_cast<uint64_t>(room), INT64_MAX));
}

// Adds the times of the blocks in [p, clusterEnd) to `ends`, each under
// its track: the blocks up to where the cluster or the bytes end, or the
// next element of the file's top level begins. Raises `*overrun` to the
// bytes a block states past `clusterEnd`.
void AddBlockTimes(const uint8_t* p, const uint8_t* clusterEnd, int64_t clusterTime, MatroskaEnds& ends,
                   int64_t* overrun)
{
    // A block's track number comes first, then its own time as 16 signed
    // bits after its cluster's.
    auto block = [clusterTime, &ends](const uint8_t* data, const uint8_t* dataEnd) {
        uint64_t track = 0;
        const int t = EbmlSize(data, dataEnd, &track);
        if (t == 0 || dataEnd - data < t + 2)
            return;
        const int16_t relative = static_cast<int16_t>(data[t] << 8 | data[t + 1]);
        const int64_t time = clusterTime + relative;
        // Flags follow the time; laced frames are counted after them.
        const bool laced = dataEnd - data > t + 3 && (data[t + 2] & 0x06) != 0;
        if (time >= ends.latest)
            ends.latestFrames = laced ? data[t + 3] + 1 : 1;
        if (laced && time >= ends.lacedLatest) {
            ends.lacedLatest = time;
            ends.lacedFrames = data[t + 3] + 1;
        }
        ends.latest = std::max(ends.latest, time);
        auto known = ends.tracks.emplace(track, time);
        if (!known.second)
            known.first->second = std::max(known.first->second, time);
    };
    uint32_t id = 0;
    uint64_t size = 0;
    int n = 0;
    while (p < clusterEnd) {
        if ((n = EbmlId(p, clusterEnd, &id)) == 0 || IsMkvTopLevel(id))
            break;
        const uint8_t* at = p + n;
        if ((n = EbmlSize(at, clusterEnd, &size)) == 0 || size == kEbmlUnknownSize)
            break;
        at += n;
        const uint8_t* next = size <= static_cast<uint64_t>(clusterEnd - at) ? at + size : clusterEnd;
        *overrun = std::max(*overrun, Overrun(size, clusterEnd - at));
        if (id == kMkvSimpleBlock) {
            block(at, next);
        } else if (id == kMkvBlockGroup) {
            for (const uint8_t* q = at; q < next;) {
                uint32_t inner = 0;
                uint64_t innerSize = 0;
                const int m = EbmlId(q, next, &inner);
                if (m == 0)
                    break;
                const int k = EbmlSize(q + m, next, &innerSize);
                if (k == 0 || innerSize == kEbmlUnknownSize)
                    break;
                const uint8_t* innerAt = q + m + k;
                const uint8_t* innerEnd =
                    innerSize <= static_cast<uint64_t>(next - innerAt) ? innerAt + innerSize : next;
                *overrun = std::max(*overrun, Overrun(innerSize, next - innerAt));
                if (inner == kMkvBlock)
                    block(innerAt, innerEnd);
                q = innerEnd;
            }
        }
        p = next;
    }
}

// ----------------------------------------------------------------------- AVI

// An OpenDML AVI goes on in parts of up to 1 GiB each: this many reach
// 64 TiB.
const int kMaxAviParts = 1 << 16;
// The header list (stream headers, formats, room a writer kept) is read
// whole up to this size.
const int64_t kMaxAviHeaderList = 1 << 20;

// ----------------------------------------------------------------------- FLV

// Tags read back from the end: sound and pictures lie close in time.
const int kFlvTagsLooked = 8;

// The time a tag's header at `p` stamps it with: when it is decoded.
uint32_t FlvTagTime(const uint8_t* p)
{
    return static_cast<uint32_t>(p[7]) << 24 | static_cast<uint32_t>(p[4]) << 16 | static_cast<uint32_t>(p[5]) << 8 |
           p[6];
}

// How much later than it is decoded the picture of a tag's `size` bytes of
// data at `data` is shown: H.264 and HEVC pictures state it (B-pictures are
// decoded before the pictures they lie between are shown); 0 for others.
int64_t FlvShowingOffsetMs(const uint8_t* data, int64_t size)
{
    if (size < 5)
        return 0;
    const unsigned codec = data[0] & 0x0F;
    if ((codec != 7 && codec != 12) || data[1] != 1)
        return 0;
    // 24 bits, signed.
    const int64_t offset = data[2] << 16 | data[3] << 8 | data[4];
    return offset & 0x800000 ? offset - 0x1000000 : offset;
}

} // namespace

bool ZerosMayBeData(const AVStream* st)
{
    const AVCodecDescriptor* codec = avcodec_descriptor_get(st->codecpar->codec_id);
    return !codec || ((codec->props & AV_CODEC_PROP_LOSSLESS) && !(codec->props & AV_CODEC_PROP_LOSSY));
}

bool VideoZerosMayBeData(const AVFormatContext* ctx)
{
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && ZerosMayBeData(ctx->streams[i]))
            return true;
    }
    return false;
}

int64_t DataEndOffset(AVIOContext* pb, int64_t size, const std::string& path)
{
    if (!pb || size < 2 * kZeroBlock)
        return size;
    // Left unfilled: only the bytes read are looked at, and most files need
    // no more than the last block of it.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(kZeroPiece)]);
    // The last block first: most files end in data, and cost no more.
    if (ReadInto(pb, size - kZeroBlock, kZeroBlock, buffer.get()) < kZeroBlock ||
        LastDataEnd(buffer.get(), kZeroBlock) != 0)
        return size;
    // Zeros run back from the end to the last byte that is not one. Every
    // byte between is looked at: zeros inside the data (room a writer kept,
    // stuffing, black pictures, padding) lie before that byte and are
    // never taken for the tail. Only a hole the file system keeps needs no
    // reading.
    int64_t zeros = TrailingHoleStart(path, size);
    while (zeros > 0) {
        const int64_t from = std::max<int64_t>(0, zeros - kZeroPiece);
        if (ReadInto(pb, from, zeros - from, buffer.get()) < zeros - from)
            return size;
        const int64_t end = LastDataEnd(buffer.get(), zeros - from);
        if (end > 0) {
            zeros = from + end;
            break;
        }
        zeros = from;
    }
    return size - zeros < kZeroBlock ? size : zeros;
}

MatroskaEnds MatroskaBlockEnds(AVIOContext* pb, int64_t end, int64_t window, size_t tracks)
{
    const int64_t from = std::max<int64_t>(0, end - window);
    // The stretch is read from its end back, a piece at a time, as far as
    // the look goes: bytes[filled, size) are read.
    // Only the pieces read are touched: a wide stretch whose last cluster
    // lies near its end costs no more than a narrow one.
    const int64_t size = end - from;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(std::max<int64_t>(size, 1))]);
    int64_t filled = size;
    const uint8_t* begin = bytes.get();
    // Where the cluster found last (the next in the file) begins: a cluster
    // ends there at the latest, so each byte is walked once.
    const uint8_t* next = begin + size;
    MatroskaEnds ends;
    // From the end back, cluster by cluster. Every place that is no
    // cluster's start is let go after a look at a few bytes.
    for (int64_t at = size - 4; at >= 0 && ends.tracks.size() < tracks; --at) {
        if (at < filled) {
            const int64_t start = std::max<int64_t>(0, filled - kMatroskaPiece);
            if (ReadInto(pb, from + start, filled - start, bytes.get() + start) < filled - start)
                break;
            filled = start;
        }
        const uint8_t* p = begin + at;
        if (p[0] != 0x1F || p[1] != 0x43 || p[2] != 0xB6 || p[3] != 0x75)
            continue;
        const uint8_t* body = nullptr;
        const uint8_t* clusterEnd = nullptr;
        int64_t overrun = 0;
        const int64_t time = ClusterTime(p, next, &body, &clusterEnd, &overrun);
        if (time == kNoTime)
            continue;
        ends.latest = std::max(ends.latest, time);
        AddBlockTimes(body, clusterEnd, time, ends, &overrun);
        // Only the last cluster may reach the end of the bytes: an earlier
        // one ends where the next begins.
        if (next == begin + size)
            ends.overrun = overrun;
        next = p;
    }
    return ends;
}

std::vector<MatroskaTrack> MatroskaTracks(AVIOContext* pb)
{
    std::vector<uint8_t> bytes;
    ReadAt(pb, 0, 1 << 20, bytes);
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    std::vector<MatroskaTrack> tracks;
    Element e;
    // The EBML header, then the segment's elements up to its tracks.
    if (!ReadElement(p, end, &e) || e.id != kMkvEbmlHeader || !e.sized)
        return tracks;
    if (!ReadElement(e.end, end, &e) || e.id != kMkvSegment)
        return tracks;
    const uint8_t* segmentEnd = e.end;
    for (p = e.data; p < segmentEnd && ReadElement(p, segmentEnd, &e) && e.id != kMkvCluster; p = e.end) {
        if (e.id != kMkvTracks) {
            if (!e.sized)
                break;
            continue;
        }
        for (const uint8_t* q = e.data; q < e.end;) {
            Element entry;
            if (!ReadElement(q, e.end, &entry))
                break;
            if (entry.id == kMkvTrackEntry) {
                MatroskaTrack track;
                Element field;
                for (const uint8_t* f = entry.data; f < entry.end && ReadElement(f, entry.end, &field); f = field.end) {
                    if (field.id == kMkvTrackNumber)
                        track.number = ElementUint(field);
                    else if (field.id == kMkvTrackType)
                        track.type = static_cast<int>(ElementUint(field));
                }
                tracks.push_back(track);
            }
            q = entry.end;
        }
        break;
    }
    return tracks;
}

namespace {

// Where the segment's data starts (after the EBML header and the segment's
// own header) and the size it states (kEbmlUnknownSize where a live writer
// left it open); false where the bytes are no Matroska.
bool SegmentHead(AVIOContext* pb, int64_t* dataAt, uint64_t* size)
{
    std::vector<uint8_t> bytes;
    ReadAt(pb, 0, 256, bytes);
    Element e;
    const uint8_t* p = bytes.data();
    if (!ReadElement(p, p + bytes.size(), &e) || e.id != kMkvEbmlHeader || !e.sized)
        return false;
    const int64_t at = e.end - p;
    ReadAt(pb, at, 12, bytes);
    p = bytes.data();
    uint32_t id = 0;
    const int n = EbmlId(p, p + bytes.size(), &id);
    const int k = n ? EbmlSize(p + n, p + bytes.size(), size) : 0;
    if (k == 0 || id != kMkvSegment)
        return false;
    *dataAt = at + n + k;
    return true;
}

} // namespace

int64_t MatroskaSegmentEnd(AVIOContext* pb)
{
    int64_t at = 0;
    uint64_t size = 0;
    if (!SegmentHead(pb, &at, &size) || size == kEbmlUnknownSize || size > static_cast<uint64_t>(INT64_MAX / 2))
        return -1;
    return at + static_cast<int64_t>(size);
}

MatroskaEnds MatroskaDataEnd(AVIOContext* pb, int64_t end, int64_t window)
{
    return MatroskaBlockEnds(pb, end, window, 1);
}

TimesBack MatroskaClustersBack(AVIOContext* pb, int64_t end, int64_t back)
{
    TimesBack found;
    // The segment's elements one after another by the sizes they state:
    // a cluster's time is its first element.
    int64_t at = 0;
    uint64_t segmentSize = 0;
    if (!SegmentHead(pb, &at, &segmentSize))
        return found;
    std::vector<uint8_t> bytes;
    const uint8_t* p = nullptr;
    int64_t latest = kNoTime;
    while (at < end) {
        ReadAt(pb, at, 64, bytes);
        p = bytes.data();
        uint32_t id = 0;
        uint64_t size = 0;
        const int n = EbmlId(p, p + bytes.size(), &id);
        const int k = n ? EbmlSize(p + n, p + bytes.size(), &size) : 0;
        // A cluster of no stated size (a live writer's) can't be stepped over.
        if (k == 0 || !(IsMkvTopLevel(id) || id == kMkvVoid || id == kMkvCrc32) || size == kEbmlUnknownSize)
            break;
        if (id == kMkvCluster) {
            const uint8_t* body = nullptr;
            const uint8_t* clusterEnd = nullptr;
            int64_t overrun = 0;
            const int64_t time = ClusterTime(p, p + bytes.size(), &body, &clusterEnd, &overrun);
            if (time == kNoTime)
                break;
            if (latest != kNoTime && time < latest - back) {
                found.found = true;
                found.from = latest;
                found.to = time;
                return found;
            }
            latest = latest == kNoTime ? time : std::max(latest, time);
        }
        if (size > static_cast<uint64_t>(INT64_MAX - at))
            break;
        at += n + k + static_cast<int64_t>(size);
    }
    return found;
}

int64_t FlvFirstTagMs(AVIOContext* pb)
{
    std::vector<uint8_t> bytes;
    ReadAt(pb, 0, 9, bytes);
    if (bytes.size() < 9 || std::memcmp(bytes.data(), "FLV", 3) != 0)
        return kNoTime;
    // The tags follow the header and the size of a tag before the first.
    int64_t at = static_cast<int64_t>(BigEndian32(bytes.data() + 5)) + 4;
    for (int n = 0; n < kFlvTagsLooked; ++n) {
        ReadAt(pb, at, 11, bytes);
        if (bytes.size() < 11)
            return kNoTime;
        const unsigned type = bytes[0] & 0x1F;
        if (type == 8 || type == 9)
            return static_cast<int32_t>(FlvTagTime(bytes.data()));
        at += 11 + (bytes[1] << 16 | bytes[2] << 8 | bytes[3]) + 4;
    }
    return kNoTime;
}

TimesBack FlvTimesBack(AVIOContext* pb, int64_t end, int64_t backMs)
{
    TimesBack back;
    std::vector<uint8_t> bytes;
    ReadAt(pb, 0, 9, bytes);
    if (bytes.size() < 9 || std::memcmp(bytes.data(), "FLV", 3) != 0)
        return back;
    int64_t latest[2] = {kNoTime, kNoTime};
    // Tag after tag by the sizes their headers state, to where they stop
    // being tags.
    for (int64_t at = static_cast<int64_t>(BigEndian32(bytes.data() + 5)) + 4; at + 11 <= end;) {
        ReadAt(pb, at, 11, bytes);
        if (bytes.size() < 11 || (bytes[0] & 0xC0))
            break;
        const unsigned type = bytes[0] & 0x1F;
        if (type != 8 && type != 9 && type != 18)
            break;
        at += 11 + (bytes[1] << 16 | bytes[2] << 8 | bytes[3]) + 4;
        if (type == 18)
            continue;
        const int64_t time = static_cast<int32_t>(FlvTagTime(bytes.data()));
        int64_t& last = latest[type == 9 ? 1 : 0];
        if (last != kNoTime && time < last - backMs) {
            back.found = true;
            back.video = type == 9;
            back.from = last;
            back.to = time;
            return back;
        }
        last = last == kNoTime ? time : std::max(last, time);
    }
    return back;
}

int64_t FlvDataEndMs(AVIOContext* pb, int64_t end, int64_t window, int64_t* overrun)
{
    const int64_t from = std::max<int64_t>(0, end - window);
    std::vector<uint8_t> bytes;
    ReadAt(pb, from, end - from, bytes);
    const int64_t got = static_cast<int64_t>(bytes.size());
    int64_t latest = kNoTime;
    int found = 0;
    // Where the last whole tag ends: a whole file ends there.
    int64_t lastEnd = -1;
    // A tag is an 11-byte header (type, data size, time, stream 0), its
    // data, then the size of both: a place where all of that fits is a tag.
    for (int64_t at = got - 15; at >= 0 && found < kFlvTagsLooked; --at) {
        const uint8_t* p = bytes.data() + at;
        const unsigned type = p[0] & 0x1F;
        if ((type != 8 && type != 9 && type != 18) || (p[0] & 0xC0) || p[8] || p[9] || p[10])
            continue;
        const int64_t dataSize = p[1] << 16 | p[2] << 8 | p[3];
        if (at + 11 + dataSize + 4 > got || BigEndian32(p + 11 + dataSize) != static_cast<uint32_t>(dataSize + 11))
            continue;
        lastEnd = std::max(lastEnd, at + 11 + dataSize + 4);
        // Script data (a writer's notes) is no sound or picture.
        if (type == 18)
            continue;
        const uint32_t time = FlvTagTime(p);
        const int64_t shownLater = type == 9 ? FlvShowingOffsetMs(p + 11, dataSize) : 0;
        latest = std::max<int64_t>(latest, SafeAdd(static_cast<int32_t>(time), shownLater));
        ++found;
    }
    *overrun = 0;
    if (lastEnd >= 0 && lastEnd < got) {
        // The tag the data stops inside: what its header says it lacks, or
        // the whole of a header and size when even its header is cut.
        const uint8_t* p = bytes.data() + lastEnd;
        *overrun = got - lastEnd >= 4 ? std::max<int64_t>(1, lastEnd + 11 + (p[1] << 16 | p[2] << 8 | p[3]) + 4 - got)
                                      : 15 - (got - lastEnd);
    }
    return latest;
}

int64_t AviStatedEnd(AVIOContext* pb, int64_t size)
{
    std::vector<uint8_t> head;
    int64_t at = 0;
    int64_t end = -1;
    for (int part = 0; part < kMaxAviParts && at < size; ++part) {
        ReadAt(pb, at, 12, head);
        // After the last part: what follows (zeros a copy added) is no part of the file.
        if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
            std::memcmp(head.data() + 8, part == 0 ? "AVI " : "AVIX", 4) != 0)
            break;
        const uint32_t stated = LittleEndian32(head.data() + 4);
        if (stated == 0 || stated == UINT32_MAX)
            return -1;
        end = at + 8 + static_cast<int64_t>(stated);
        if (end > size)
            break;
        at = end + (stated & 1);
    }
    return end;
}

double AviDataShare(AVIOContext* pb, int64_t end, int64_t size)
{
    std::vector<uint8_t> head;
    ReadAt(pb, 0, 12, head);
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "AVI ", 4) != 0)
        return -1;
    const int64_t riffEnd = 8 + static_cast<int64_t>(LittleEndian32(head.data() + 4));
    const int64_t statedEnd = AviStatedEnd(pb, size);
    // The header's chunks, one after another, up to the list of movie data.
    int64_t at = 12;
    for (int i = 0; i < 64 && at + 12 <= size; ++i) {
        ReadAt(pb, at, 12, head);
        if (head.size() < 12)
            return -1;
        const int64_t chunk = LittleEndian32(head.data() + 4);
        if (std::memcmp(head.data(), "LIST", 4) == 0 && std::memcmp(head.data() + 8, "movi", 4) == 0) {
            const int64_t movi = at + 12;
            // One part: the list ends where it states, past the end of a
            // file that was cut. Larger files go on in further parts, and
            // their movie data reaches to the end of the last one. Where
            // the parts state no size, to the end of the file.
            const int64_t listEnd = at + 8 + chunk;
            int64_t moviEnd = statedEnd;
            if (statedEnd < 0)
                moviEnd = riffEnd >= size ? std::min(listEnd, size) : size;
            else if (statedEnd == riffEnd)
                moviEnd = std::min(listEnd, riffEnd);
            if (moviEnd <= movi)
                return -1;
            return std::min(1.0, std::max(0.0, static_cast<double>(end - movi) / static_cast<double>(moviEnd - movi)));
        }
        at += 8 + chunk + (chunk & 1);
    }
    return -1;
}

std::vector<AviPartSpan> AviPartSpans(AVIOContext* pb, int64_t size)
{
    std::vector<AviPartSpan> spans;
    std::vector<uint8_t> bytes;
    ReadAt(pb, 0, 24, bytes);
    if (bytes.size() < 24 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "AVI LIST", 8) != 0 || std::memcmp(bytes.data() + 20, "hdrl", 4) != 0)
        return spans;
    const int64_t listSize = LittleEndian32(bytes.data() + 16);
    ReadAt(pb, 24, std::min<int64_t>(listSize - 4, kMaxAviHeaderList), bytes);
    // Where each part's own index lies, in the stream lists' super indexes:
    // read first, the index chunks are looked at after.
    struct Entry
    {
        size_t stream;
        int64_t offset;
        int64_t size;
        uint32_t duration;
    };
    std::vector<Entry> entries;
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    while (end - p >= 8) {
        const uint32_t chunk = LittleEndian32(p + 4);
        const uint8_t* body = p + 8;
        const uint8_t* bodyEnd = static_cast<uint64_t>(end - body) >= chunk ? body + chunk : end;
        if (std::memcmp(p, "LIST", 4) == 0 && bodyEnd - body >= 4 && std::memcmp(body, "strl", 4) == 0) {
            spans.emplace_back();
            AviPartSpan& span = spans.back();
            for (const uint8_t* q = body + 4; bodyEnd - q >= 8;) {
                const uint32_t n = LittleEndian32(q + 4);
                const uint8_t* data = q + 8;
                const uint8_t* dataEnd = static_cast<uint64_t>(bodyEnd - data) >= n ? data + n : bodyEnd;
                if (std::memcmp(q, "strh", 4) == 0 && dataEnd - data >= 36) {
                    span.scale = LittleEndian32(data + 20);
                    span.rate = LittleEndian32(data + 24);
                }
                // An index of indexes (type 0) of four 32-bit words an entry:
                // where the index of a part lies, its size, and how long the
                // stream lasts in that part.
                if (std::memcmp(q, "indx", 4) == 0 && dataEnd - data >= 24 && data[0] == 4 && data[3] == 0) {
                    span.indexed = true;
                    const uint32_t inUse = LittleEndian32(data + 4);
                    const uint8_t* e = data + 24;
                    for (uint32_t i = 0; i < inUse && dataEnd - e >= 16; ++i, e += 16)
                        entries.push_back({spans.size() - 1,
                                           static_cast<int64_t>(LittleEndian32(e)) |
                                               static_cast<int64_t>(LittleEndian32(e + 4) & 0x7FFFFFFF) << 32,
                                           LittleEndian32(e + 8), LittleEndian32(e + 12)});
                }
                q = dataEnd + ((n & 1) && dataEnd < bodyEnd ? 1 : 0);
            }
        }
        p = bodyEnd + ((chunk & 1) && bodyEnd < end ? 1 : 0);
    }
    // A part's index is there when its chunk lies whole in the file: what
    // stands in its place otherwise (zeros, nothing) is no index.
    for (const Entry& e : entries) {
        AviPartSpan& span = spans[e.stream];
        span.stated += e.duration;
        if (span.partMissing)
            continue;
        ReadAt(pb, e.offset, 2, bytes);
        if (e.offset + e.size <= size && bytes.size() == 2 && bytes[0] == 'i' && bytes[1] == 'x')
            span.held += e.duration;
        else
            span.partMissing = true;
    }
    return spans;
}

bool AviIndexHeld(AVIOContext* pb, int64_t size)
{
    bool indexed = false;
    for (const AviPartSpan& part : AviPartSpans(pb, size)) {
        if (part.indexed && part.partMissing)
            return false;
        indexed = indexed || part.indexed;
    }
    if (indexed)
        return true;
    std::vector<uint8_t> head;
    ReadAt(pb, 0, 12, head);
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "AVI ", 4) != 0)
        return false;
    // The first part's chunks, by the sizes they state: the index follows
    // the movie data.
    const int64_t riffEnd = 8 + static_cast<int64_t>(LittleEndian32(head.data() + 4));
    int64_t at = 12;
    for (int i = 0; i < 64 && at + 8 <= std::min(size, riffEnd); ++i) {
        ReadAt(pb, at, 8, head);
        if (head.size() < 8)
            return false;
        const int64_t chunk = LittleEndian32(head.data() + 4);
        if (std::memcmp(head.data(), "idx1", 4) == 0)
            return chunk > 0 && at + 8 + chunk <= size;
        at += 8 + chunk + (chunk & 1);
    }
    return false;
}

std::vector<AviStreamHeader> AviStreamHeaders(AVIOContext* pb)
{
    std::vector<AviStreamHeader> headers;
    std::vector<uint8_t> bytes;
    ReadAt(pb, 0, 24, bytes);
    if (bytes.size() < 24 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "AVI LIST", 8) != 0 || std::memcmp(bytes.data() + 20, "hdrl", 4) != 0)
        return headers;
    // The header list in one read: its stream lists, each with its stream header.
    const int64_t listSize = LittleEndian32(bytes.data() + 16);
    ReadAt(pb, 24, std::min<int64_t>(listSize - 4, kMaxAviHeaderList), bytes);
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    while (end - p >= 8) {
        const uint32_t size = LittleEndian32(p + 4);
        const uint8_t* body = p + 8;
        const uint8_t* bodyEnd = static_cast<uint64_t>(end - body) >= size ? body + size : end;
        if (std::memcmp(p, "LIST", 4) == 0 && bodyEnd - body >= 4 && std::memcmp(body, "strl", 4) == 0) {
            const uint8_t* q = body + 4;
            // A stream list holds its stream header first.
            if (bodyEnd - q >= 8 + 36 && std::memcmp(q, "strh", 4) == 0 && LittleEndian32(q + 4) >= 36) {
                const uint8_t* h = q + 8;
                const bool sized = bodyEnd - h >= 48 && LittleEndian32(q + 4) >= 48;
                headers.push_back({LittleEndian32(h + 20), LittleEndian32(h + 24), LittleEndian32(h + 28),
                                   LittleEndian32(h + 32), sized ? LittleEndian32(h + 44) : 0});
            } else {
                headers.push_back(AviStreamHeader{});
            }
        }
        p = bodyEnd + ((size & 1) && bodyEnd < end ? 1 : 0);
    }
    return headers;
}

// ------------------------------------------------------------ MP4 edit lists

namespace {

// A movie header larger than this is not read (its tables would describe
// hours of pictures many times over).
const int64_t kMaxMovieHeader = 64 << 20;

uint64_t BigEndian64(const uint8_t* p)
{
    return static_cast<uint64_t>(BigEndian32(p)) << 32 | BigEndian32(p + 4);
}

// The boxes inside [p, end): each one's type and body, as `visit` takes them.
void EachBox(const uint8_t* p, const uint8_t* end,
             const std::function<void(const char*, const uint8_t*, const uint8_t*)>& visit)
{
    while (end - p >= 8) {
        uint64_t size = BigEndian32(p);
        const uint8_t* body = p + 8;
        if (size == 1 && end - p >= 16) {
            size = BigEndian64(p + 8);
            body = p + 16;
        } else if (size == 0) {
            size = static_cast<uint64_t>(end - p);
        }
        if (size < static_cast<uint64_t>(body - p) || size > static_cast<uint64_t>(end - p))
            return;
        visit(reinterpret_cast<const char*>(p + 4), body, p + size);
        p += size;
    }
}

bool Is(const char* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

void ReadMediaHeader(const uint8_t* p, const uint8_t* end, Mp4TrackEdits& track)
{
    if (end - p >= 32 && p[0] == 1) {
        track.timescale = BigEndian32(p + 20);
        track.mediaDuration = BigEndian64(p + 24);
    } else if (end - p >= 24 && p[0] == 0) {
        track.timescale = BigEndian32(p + 12);
        const uint32_t duration = BigEndian32(p + 16);
        track.mediaDuration = duration == 0xFFFFFFFFu ? 0 : duration;
    }
}

void ReadEditList(const uint8_t* p, const uint8_t* end, Mp4TrackEdits& track)
{
    if (end - p < 8)
        return;
    const bool wide = p[0] == 1;
    const uint64_t entries = BigEndian32(p + 4);
    const size_t step = wide ? 20 : 12;
    const uint8_t* e = p + 8;
    for (uint64_t n = 0; n < entries && static_cast<size_t>(end - e) >= step; ++n, e += step) {
        const int64_t at = wide ? static_cast<int64_t>(BigEndian64(e + 8))
                                : static_cast<int64_t>(static_cast<int32_t>(BigEndian32(e + 4)));
        track.starts.push_back(at);
    }
}

void ReadTrack(const uint8_t* p, const uint8_t* end, Mp4TrackEdits& track)
{
    EachBox(p, end, [&](const char* type, const uint8_t* body, const uint8_t* bodyEnd) {
        if (Is(type, "edts"))
            EachBox(body, bodyEnd, [&](const char* t, const uint8_t* b, const uint8_t* e) {
                if (Is(t, "elst"))
                    ReadEditList(b, e, track);
            });
        if (Is(type, "mdia"))
            EachBox(body, bodyEnd, [&](const char* t, const uint8_t* b, const uint8_t* e) {
                if (Is(t, "mdhd"))
                    ReadMediaHeader(b, e, track);
                if (Is(t, "minf"))
                    EachBox(b, e, [&](const char* infoType, const uint8_t* info, const uint8_t* infoEnd) {
                        if (Is(infoType, "stbl"))
                            EachBox(info, infoEnd, [&](const char* tableType, const uint8_t*, const uint8_t*) {
                                track.showingTimesStated = track.showingTimesStated || Is(tableType, "ctts");
                            });
                    });
            });
    });
}

} // namespace

std::vector<Mp4TrackEdits> Mp4Edits(AVIOContext* pb)
{
    std::vector<Mp4TrackEdits> tracks;
    const int64_t size = avio_size(pb);
    std::vector<uint8_t> head;
    // The top level boxes, one header at a time, to the movie header.
    for (int64_t at = 0; size > 0 && at + 8 <= size;) {
        ReadAt(pb, at, 16, head);
        if (head.size() < 8)
            return tracks;
        uint64_t boxSize = BigEndian32(head.data());
        int64_t headerSize = 8;
        if (boxSize == 1 && head.size() >= 16) {
            boxSize = BigEndian64(head.data() + 8);
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = static_cast<uint64_t>(size - at);
        }
        if (boxSize < static_cast<uint64_t>(headerSize) || boxSize > static_cast<uint64_t>(size - at))
            return tracks;
        if (Is(reinterpret_cast<const char*>(head.data() + 4), "moov")) {
            if (static_cast<int64_t>(boxSize) > kMaxMovieHeader)
                return tracks;
            std::vector<uint8_t> movie;
            ReadAt(pb, at + headerSize, static_cast<int64_t>(boxSize) - headerSize, movie);
            bool fragmented = false;
            EachBox(movie.data(), movie.data() + movie.size(),
                    [&](const char* type, const uint8_t* body, const uint8_t* bodyEnd) {
                        fragmented = fragmented || Is(type, "mvex");
                        if (!Is(type, "trak"))
                            return;
                        tracks.emplace_back();
                        ReadTrack(body, bodyEnd, tracks.back());
                    });
            for (Mp4TrackEdits& track : tracks)
                track.showingTimesStated = track.showingTimesStated || fragmented;
            return tracks;
        }
        at += static_cast<int64_t>(boxSize);
    }
    return tracks;
}

// ------------------------------------------------------------ transport stream times

namespace {

// How far from a place the packets of a stream are looked for.
const int64_t kTsLook = 256 << 10;
const size_t kTsTimes = 7;

// The 33-bit time in the five bytes at `t`.
int64_t PesTime(const uint8_t* t)
{
    return (static_cast<int64_t>(t[0] & 0x0E) << 29) | (static_cast<int64_t>(t[1]) << 22) |
           (static_cast<int64_t>(t[2] & 0xFE) << 14) | (static_cast<int64_t>(t[3]) << 7) | (t[4] >> 1);
}

// Where the packets in `b` start, and their size: 188 or 192 bytes.
bool TsPackets(const std::vector<uint8_t>& b, size_t* first, size_t* size)
{
    for (const size_t step : {size_t(188), size_t(192)}) {
        for (size_t at = 0; at < step && at + 3 * step < b.size(); ++at) {
            if (b[at] == 0x47 && b[at + step] == 0x47 && b[at + 2 * step] == 0x47) {
                *first = at;
                *size = step;
                return true;
            }
        }
    }
    return false;
}

} // namespace

int64_t TsTimeAtByte(AVIOContext* pb, int pid, int64_t at)
{
    std::vector<uint8_t> b;
    ReadAt(pb, at, kTsLook, b);
    size_t p = 0, step = 0;
    if (!TsPackets(b, &p, &step))
        return -1;
    std::vector<int64_t> times;
    for (; p + 188 <= b.size() && times.size() < kTsTimes; p += step) {
        const uint8_t* t = b.data() + p;
        if (t[0] != 0x47 || !(t[1] & 0x40) || ((t[1] & 0x1F) << 8 | t[2]) != pid)
            continue;
        size_t h = 4;
        if (t[3] & 0x20)
            h += 1 + t[4];
        if (h + 19 > 188 || t[h] != 0 || t[h + 1] != 0 || t[h + 2] != 1)
            continue;
        const int flags = t[h + 7] >> 6;
        if (flags == 3)
            times.push_back(PesTime(t + h + 14));
        else if (flags == 2)
            times.push_back(PesTime(t + h + 9));
    }
    if (times.empty())
        return -1;
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

} // namespace Solvane
