/*
 * Keeps the links between a node and its children, and turns sizes and durations into the texts a
 * row shows.
 */
#include "fmdmediaitem.h"

#include "utility/shownlocale.h"

#include <cmath>

FMDMediaItem::FMDMediaItem(bool, FMDMediaItem* parent) : m_parent(parent)
{
    if (parent)
        parent->m_children.append(this);
}

FMDMediaItem::~FMDMediaItem()
{
    // Deletes the whole subtree but leaves the parent's list alone, so a node that has a parent
    // must first be removed with takeChild().
    qDeleteAll(m_children);
}

// The child must not be in another node's list: it is not taken out there, and both parents would
// delete it.
bool FMDMediaItem::insertChild(int row, FMDMediaItem* child)
{
    if (!child || row < 0 || row > m_children.size())
        return false;
    child->m_parent = this;
    m_children.insert(row, child);
    return true;
}

FMDMediaItem* FMDMediaItem::takeChild(int row)
{
    if (row < 0 || row >= m_children.size())
        return nullptr;
    FMDMediaItem* child = m_children.takeAt(row);
    child->m_parent = nullptr;
    return child;
}

void FMDMediaItem::setDuration(const CBaseTime& value)
{
    duration = value;
    durationText = DurationText(value);
}

QString FMDMediaItem::getSizeString() const
{
    return SizeText(fileSize);
}

QString FMDMediaItem::SizeText(qint64 bytes)
{
    // Whole hundredths of a megabyte, truncated in 64 bits so that sizes of
    // tens of terabytes keep their value.
    const double hundredths = static_cast<double>(bytes) * (1.0 / 1024) * (1.0 / 1024) * 100;
    const double v = static_cast<double>(static_cast<qint64>(hundredths)) / 100.0;
    // 1,572,864 bytes make 150 hundredths, so v is 1.5; 'g' writes no trailing zeros.
    return ShownLocale().toString(v, 'g', 6) + " MB";
}

QString FMDMediaItem::DurationText(const CBaseTime& time)
{
    const double seconds = time.ToSeconds();
    // Negative, infinite and NaN durations show as an empty text.
    if (!std::isfinite(seconds) || seconds < 0)
        return QString();
    // Every part truncated; hours run past 23 for long media.
    double s = seconds;
    // 3725.5 s gives 1 hour, leaving 125.5, then 2 minutes, leaving 5.5, then 5 s and 500 ms:
    // 01:02:05.500.
    const qint64 h = static_cast<qint64>(s / 3600);
    s -= 3600.0 * static_cast<double>(h);
    const qint64 m = static_cast<qint64>(s / 60);
    s -= 60.0 * static_cast<double>(m);
    const qint64 c = static_cast<qint64>(s);
    const qint64 ms = static_cast<qint64>((s - static_cast<double>(c)) * 1000);
    return QString("%1:%2:%3.%4")
        .arg(h, 2, 10, QChar('0'))
        .arg(m, 2, 10, QChar('0'))
        .arg(c, 2, 10, QChar('0'))
        .arg(ms, 3, 10, QChar('0'));
}
