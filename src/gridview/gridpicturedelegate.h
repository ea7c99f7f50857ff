#pragma once

#include <QHeaderView>
#include <QIcon>
#include <QStyledItemDelegate>

#include <functional>

// Where a cell's picture goes, for models that say: kPictureAlignmentRole, a Qt::Alignment, for a
// picture alone in its cell (centred when the model gives none); kPictureRightRole, true for a
// picture beside text that sits at the right, vertically centred, instead of before the text.
inline constexpr int kPictureAlignmentRole = Qt::UserRole + 20;
inline constexpr int kPictureRightRole = Qt::UserRole + 21;

// Draws the pictures of a grid's cells where the roles above place them, and cuts a text as
// localdb::kTextElideRole says. A model that names its pictures by key (under keyRole) gets them
// from pictureOf.
class GridPictureDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using PictureOf = std::function<QIcon(const QString& key)>;
    explicit GridPictureDelegate(QObject* parent, int keyRole = -1, PictureOf pictureOf = {});

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int m_keyRole;
    PictureOf m_pictureOf;
};

// A header whose sections honour kPictureRightRole; the font of a section comes from the
// model's Qt::FontRole, as on every header.
class GridHeaderView final : public QHeaderView
{
    Q_OBJECT

public:
    using QHeaderView::QHeaderView;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};
