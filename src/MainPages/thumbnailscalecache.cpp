/*
 * Scales thumbnails to the exact size of their cell and remembers the results in two caches, one
 * for decoded images and one for PNG bytes. FitItem is the path for drawing one cell: it tries the
 * item's stored PNG first and its decoration image second. PrepareItems can run before a paint to
 * fill the PNG cache on several threads, so that FitItem then finds its pictures ready. The caches
 * have no lock and hold pixmaps, so they are used on the GUI thread alone; the helper threads work
 * on QImage.
 */
#include "thumbnailscalecache.h"

#include "ProjectData/cmediasourceitem.h"
#include "utility/ThumbnailDrawing.h"

#include <QCache>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const int kCapacityBytes = 16 * 1024 * 1024;
const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};

// A picture at one size. The image field is a QImage cache key in one cache and the address of PNG
// bytes in the other, which is why the two are kept apart.
struct Key
{
    qint64 image;
    int width;
    int height;
    bool operator==(const Key& o) const { return image == o.image && width == o.width && height == o.height; }
};

uint qHash(const Key& k, uint seed = 0)
{
    return ::qHash(k.image, seed) ^ ::qHash((k.width << 16) ^ k.height, seed);
}

QCache<Key, QPixmap>& Cache()
{
    // Cost in bytes; the cache drops its least recently used pictures.
    static QCache<Key, QPixmap> cache(kCapacityBytes);
    return cache;
}

// A picture scaled from PNG bytes, keyed by the bytes' address: the entry
// holds the bytes, so no other thumbnail can take that address while the
// entry lives.
struct PngEntry
{
    QPixmap picture;
    QByteArray bytes;
};

QCache<Key, PngEntry>& PngCache()
{
    static QCache<Key, PngEntry> cache(kCapacityBytes);
    return cache;
}

// Four bytes per pixel: a 128x72 picture costs 36864, so about 455 of them fit into one cache. The
// PNG bytes an entry holds are not counted.
int CostOf(const QSize& size)
{
    return qMax(1, size.width() * size.height() * 4);
}

QImage ResampledImage(const QImage& image, const QSize& size)
{
    // Premultiplied 32-bit input takes Qt's box-filter (area averaging) path
    // when shrinking.
    const QImage source =
        image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32
            ? image
            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QPixmap Resample(const QImage& image, const QSize& size)
{
    return QPixmap::fromImage(ResampledImage(image, size));
}

// The address stands for the contents, so copies of a QByteArray that share their data find the
// same entry, while a deep copy gets one of its own.
Key PngKey(const QByteArray& png, const QSize& size)
{
    return Key{reinterpret_cast<qint64>(png.constData()), size.width(), size.height()};
}

// Pictures decoded side by side at most, whatever the number of cores.
const int kPrepareThreads = 8;

quint32 BigEndian32(const char* at)
{
    return (quint32(quint8(at[0])) << 24) | (quint32(quint8(at[1])) << 16) | (quint32(quint8(at[2])) << 8) |
           quint32(quint8(at[3]));
}

} // namespace

namespace ThumbnailScaleCache {

QPixmap Scaled(const QImage& image, const QSize& size)
{
    if (image.isNull() || size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    // Qt gives an image a new cache key when it is modified, so a changed picture misses the cache
    // instead of showing its old form.
    const Key key{image.cacheKey(), size.width(), size.height()};
    if (QPixmap* hit = Cache().object(key))
        return *hit;
    auto* scaled = new QPixmap(Resample(image, size));
    // Copied before the insert: the cache takes ownership of the pointer and deletes it at once
    // when its cost exceeds the capacity.
    const QPixmap result = *scaled;
    Cache().insert(key, scaled, CostOf(size));
    return result;
}

QPixmap ScaledPng(const QByteArray& png, const QSize& size)
{
    if (png.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return QPixmap();
    const Key key = PngKey(png, size);
    if (PngEntry* hit = PngCache().object(key))
        return hit->picture;
    const QImage image = DecodePng(png);
    if (image.isNull())
        return QPixmap();
    // Storing png shares its buffer rather than copying it, which keeps the address in the key
    // taken for as long as the entry lives.
    auto* entry = new PngEntry{Resample(image, size), png};
    const QPixmap result = entry->picture;
    PngCache().insert(key, entry, CostOf(size));
    return result;
}

QSize PngSize(const QByteArray& png)
{
    // The signature, then the header chunk: length, "IHDR", width, height.
    if (png.size() < 24 || memcmp(png.constData(), kPngSignature, 8) != 0 ||
        memcmp(png.constData() + 12, "IHDR", 4) != 0)
        return QSize();
    const quint32 width = BigEndian32(png.constData() + 16);
    const quint32 height = BigEndian32(png.constData() + 20);
    // PNG forbids zero sizes and sizes beyond 31 bits; the upper bound also keeps the casts to int
    // below in range.
    if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
        return QSize();
    return QSize(int(width), int(height));
}

QImage DecodePng(const QByteArray& png)
{
    QImage image;
    if (!png.isEmpty())
        image.loadFromData(png, "PNG");
    return image;
}

QByteArray StoredPngOf(const Fablecut::ISourceDataItem* item)
{
    const auto* clip = dynamic_cast<const Fablecut::CMediaSourceItem*>(item);
    return clip ? clip->UndecodedThumbnailPng() : QByteArray();
}

// The header alone gives the shape, so the target is known before anything is decoded, and a
// cached picture needs no decoding at all. When the bytes have a good header but a damaged body,
// the decoration image replaces both target and picture.
Fitted FitItem(const QModelIndex& index, const QRect& box)
{
    Fitted fitted;
    const QByteArray png = index.data(StoredPngRole).toByteArray();
    const QSize stored = PngSize(png);
    if (stored.isValid()) {
        fitted.target = ThumbnailDrawing::FittedRect(stored, box);
        fitted.picture = ScaledPng(png, fitted.target.size());
        fitted.shown = !fitted.picture.isNull();
        if (fitted.shown)
            return fitted;
    }
    // A picture held decoded, or what stands for bytes that do not decode.
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    fitted.target = ThumbnailDrawing::FittedRect(image.size(), box);
    fitted.picture = Scaled(image, fitted.target.size());
    fitted.shown = !image.isNull();
    return fitted;
}

void PrepareItems(const QVector<QPair<QModelIndex, QRect>>& items)
{
    struct Job
    {
        QByteArray png;
        QSize size;
        QImage scaled;
    };
    std::vector<Job> jobs;
    QSet<QPair<qint64, qint64>> asked;
    for (const auto& item : items) {
        const QByteArray png = item.first.data(StoredPngRole).toByteArray();
        const QSize stored = PngSize(png);
        if (!stored.isValid())
            continue;
        const QSize size = ThumbnailDrawing::FittedRect(stored, item.second).size();
        const Key key = PngKey(png, size);
        // Skips what is cached or already queued. Width and height are packed into one number,
        // width in the upper 32 bits, so the same bytes wanted at two sizes make two jobs.
        if (size.isEmpty() || PngCache().contains(key) ||
            asked.contains({key.image, (qint64(size.width()) << 32) | size.height()}))
            continue;
        asked.insert({key.image, (qint64(size.width()) << 32) | size.height()});
        // The job's copy of the bytes keeps their address valid until the key is built again for
        // the insert.
        jobs.push_back({png, size, QImage()});
    }
    // One picture is decoded where it is drawn.
    if (jobs.size() < 2)
        return;
    // Each thread claims the next index from this counter, so a job is touched by one thread only
    // and its result needs no lock.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        // Nothing leaves a helper thread: a picture not made here is decoded
        // where it is drawn.
        try {
            for (size_t i = next++; i < jobs.size(); i = next++) {
                const QImage image = DecodePng(jobs[i].png);
                if (!image.isNull())
                    jobs[i].scaled = ResampledImage(image, jobs[i].size);
            }
        } catch (...) {
        }
    };
    // The calling thread counts as one: with 4 cores and 20 jobs there are 3 helpers, and the work
    // call below is the fourth.
    const size_t threads =
        std::min<size_t>({size_t(kPrepareThreads), size_t(std::max(1, QThread::idealThreadCount())), jobs.size()});
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    // The helpers use jobs and next by reference, so they must end before the results are read and
    // before those locals go away.
    for (std::thread& helper : helpers)
        helper.join();
    // Pixmaps are made here and not in the helpers, because QPixmap belongs to the GUI thread.
    // Jobs left without an image are passed over.
    for (const Job& job : jobs)
        if (!job.scaled.isNull())
            PngCache().insert(PngKey(job.png, job.size), new PngEntry{QPixmap::fromImage(job.scaled), job.png},
                              CostOf(job.size));
}

int CapacityBytes()
{
    return kCapacityBytes;
}

void Clear()
{
    Cache().clear();
    PngCache().clear();
}

} // namespace ThumbnailScaleCache
