/*
 * Paints one library item as a thumbnail centred in its cell, with marks for missing and selected
 * items on top. The view type picks the box size, the scale cache fits the picture into that box,
 * and the marks follow from the results.
 */
#include "mediashowimagedelegate.h"

#include "thumbnailscalecache.h"

#include "utility/ThumbnailDrawing.h"

#include <QApplication>
#include <QPainter>

MediaShowImageDelegate::MediaShowImageDelegate()
{
    Static_Enum_ItemViewType = MediaItemViewUnset;
}

QRect MediaShowImageDelegate::thumbnailRect(const QRect& cell) const
{
    // Any type other than large, the initial unset one included, uses the small size.
    const bool large = Static_Enum_ItemViewType == MediaItemViewLarge;
    const int w = large ? m_largeWidth : m_smallWidth;
    const int h = large ? m_largeHeight : m_smallHeight;
    return QRect(cell.left() + (cell.width() - w) / 2, cell.top() + (cell.height() - h) / 2, w, h);
}

void MediaShowImageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    QStyleOptionViewItem plain(option);
    const bool selected = option.state & QStyle::State_Selected;
    // The style must not paint its own highlight or focus frame, as selection is shown by the
    // corner image below.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    // A cell without UserRole data stays entirely unpainted.
    if (!index.model() || !index.data(Qt::UserRole).isValid())
        return;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);

    const QRect box = thumbnailRect(option.rect);
    // A phone's tall picture stands in a wide box with bars beside it.
    const ThumbnailScaleCache::Fitted fitted = ThumbnailScaleCache::FitItem(index, box);
    const QRect& target = fitted.target;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!fitted.picture.isNull())
        painter->drawPixmap(target.topLeft(), fitted.picture);
    if (index.data(MissingRole).toBool())
        ThumbnailDrawing::DrawMissingMark(painter, box, tr("Missing"));
    // Placed by the fitted picture, not the box, so it stays on a narrow picture's corner.
    if (selected && !m_selectedImg.isNull())
        painter->drawImage(QRect(target.right() - 15, target.bottom() - 15, 15, 15), m_selectedImg);
    painter->restore();
}
