/*
 * Draws grid cells and headers whose pictures and placing come from the model's roles. The style
 * option is filled first, with the picture looked up by the cell's key, and painting then works
 * from that option. Cells with text are left to the style, while a picture without text is painted
 * separately over the finished cell.
 */
#include "gridview/gridpicturedelegate.h"

#include "localdb/gridlayouts.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionHeader>

GridPictureDelegate::GridPictureDelegate(QObject* parent, int keyRole, PictureOf pictureOf)
    : QStyledItemDelegate(parent), m_keyRole(keyRole), m_pictureOf(std::move(pictureOf))
{
}

void GridPictureDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // A negative role or an empty function switches the lookup off; a null picture leaves whatever
    // icon the base class found.
    if (m_keyRole >= 0 && m_pictureOf) {
        const QString key = index.data(m_keyRole).toString();
        const QIcon picture = key.isEmpty() ? QIcon() : m_pictureOf(key);
        if (!picture.isNull()) {
            option->icon = picture;
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }
    // Validity is tested, not the number, because 0 is itself a mode, Qt::ElideLeft.
    if (const QVariant elide = index.data(localdb::kTextElideRole); elide.isValid())
        option->textElideMode = Qt::TextElideMode(elide.toInt());
    if (index.data(kPictureRightRole).toBool()) {
        option->decorationPosition = QStyleOptionViewItem::Right;
        option->decorationAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
}

// The style puts a decoration before the text even when there is no text; a picture alone (or
// beside blanks) is drawn here, placed in the whole cell.
void GridPictureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    QStyle* style = item.widget ? item.widget->style() : QApplication::style();
    if (!item.features.testFlag(QStyleOptionViewItem::HasDecoration) || !item.text.trimmed().isEmpty()) {
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        return;
    }
    const QIcon picture = item.icon;
    // The style still draws the background and selection, but without the icon, which would
    // otherwise appear twice. This must come before the picture, or the cell would cover it.
    item.icon = QIcon();
    item.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    const QVariant alignment = index.data(kPictureAlignmentRole);
    const Qt::Alignment where = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : Qt::AlignCenter;
    // Centred, a 16 by 16 picture in a 100 by 20 cell at the origin lands at x 42, y 2. For
    // right-to-left layouts alignedRect mirrors left and right.
    const QRect place = QStyle::alignedRect(item.direction, where, item.decorationSize, item.rect);
    // Disabled is tested first, so a cell both disabled and selected gets the disabled look.
    const QIcon::Mode mode = !item.state.testFlag(QStyle::State_Enabled)   ? QIcon::Disabled
                             : item.state.testFlag(QStyle::State_Selected) ? QIcon::Selected
                                                                           : QIcon::Normal;
    picture.paint(painter, place, Qt::AlignCenter, mode);
}

void GridHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // A header can be asked for its options before it has a model.
    if (model() && model()->headerData(logicalIndex, orientation(), kPictureRightRole).toBool())
        option->iconAlignment = Qt::AlignRight | Qt::AlignVCenter;
}
