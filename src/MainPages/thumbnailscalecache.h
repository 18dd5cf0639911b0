#pragma once

// Thumbnails scaled once per target size, with area averaging, and kept in a
// bounded cache shared by both library views. Drawing a large thumbnail
// straight into a small cell would alias; scaling it at every paint would
// cost a full resample per cell per frame.
//
// A library of thousands of items keeps its thumbnails as the PNG bytes the
// library file stores: a view's item hands those bytes under StoredPngRole,
// and a picture is decoded only when its cell is drawn and its scaled form
// is not cached. The decoded picture itself is never kept.

#include <QImage>
#include <QModelIndex>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QVector>

namespace Fablecut {
class ISourceDataItem;
}

namespace ThumbnailScaleCache {

// The role under which a view's item hands its thumbnail's stored PNG bytes
// (no value when it holds a decoded picture instead, under Qt::DecorationRole).
const int StoredPngRole = Qt::UserRole + 40;

// The image resampled to exactly this size (aspect not kept); a null pixmap
// for a null image or an empty size.
QPixmap Scaled(const QImage& image, const QSize& size);
// The picture of PNG bytes resampled to exactly this size, decoded only when
// the cache does not hold it; null for bytes that do not decode.
QPixmap ScaledPng(const QByteArray& png, const QSize& size);
// The picture size a PNG's header gives, without decoding it; invalid for
// bytes that are not a PNG.
QSize PngSize(const QByteArray& png);
// The PNG bytes decoded, kept by nobody; null for damaged bytes.
QImage DecodePng(const QByteArray& png);
// The stored PNG bytes of a library item whose thumbnail nobody has decoded
// yet; empty for an item that holds a picture or none.
QByteArray StoredPngOf(const Fablecut::ISourceDataItem* item);

// An item's thumbnail fitted at its own shape into a box.
struct Fitted
{
    QPixmap picture;
    // Where the picture goes (placed by the picture's size even when it
    // could not be scaled).
    QRect target;
    // False when the item shows no picture at all.
    bool shown = false;
};
// The thumbnail a view's item shows, from its stored PNG bytes when it hands
// them, else from its decorating image.
Fitted FitItem(const QModelIndex& index, const QRect& box);

// Decodes and scales, on several threads, the stored pictures of the items
// about to be drawn (each with the box it is drawn in) that the cache does
// not hold yet: a view scrolled to a screenful of new items decodes them
// side by side instead of one after another while it paints.
void PrepareItems(const QVector<QPair<QModelIndex, QRect>>& items);

// Bytes the cache may hold.
int CapacityBytes();
void Clear();

} // namespace ThumbnailScaleCache
