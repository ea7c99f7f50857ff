/*
 * Checks what applyGrid puts into a Qt view from a GridState: the model's contents, the column
 * sizes, the scroll position and finally the painted pixels. Grid row 0 becomes the horizontal
 * header, so grid row r is model row r - 1 while columns keep their numbers. Widths in the grid
 * are divided by 15 to give pixels. Several tests show the view before applying, because
 * visibility, scrolling and painting are then checked on a live widget.
 */
#include "common/shownpart.h"
#include "gridview/gridpicturedelegate.h"
#include "gridview/gridview.h"

#include <QHeaderView>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

using localdb::GridState;

TEST(GridviewApply, OutboxHeadersOnATable)
{
    GridState grid;
    localdb::db_setup_outbox_titles(grid);
    // The view is shown before the grid is applied, so finding it hidden at the end proves that
    // applyGrid passed this flag on.
    grid.visible = false;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    // Only index 3 holds a real picture, so a header icon that is not null must have come from
    // that index.
    const QList<QIcon> images = {QIcon(), QIcon(), QIcon(), QIcon(pixmap)};

    QTableView view;
    view.show();
    applyGrid(grid, view, images);

    const QAbstractItemModel* model = view.model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->columnCount(), 11);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Sent");
    EXPECT_EQ(model->headerData(8, Qt::Horizontal).toString(), "Mobile address");
    EXPECT_FALSE(model->headerData(1, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(view.isColumnHidden(0));
    EXPECT_TRUE(view.isColumnHidden(6));
    EXPECT_FALSE(view.isColumnHidden(5));
    // Integer division: 1900 / 15 gives 126 pixels.
    EXPECT_EQ(view.columnWidth(2), 1900 / 15);
    EXPECT_EQ(view.verticalHeader()->minimumSectionSize(), 20);
    EXPECT_TRUE(view.isHidden());
}

// A conversation's message of megabytes: its cell shows the part a view shows and how much was
// left out, since a cell is laid out each time it is painted.
TEST(GridviewApply, ALongCellShowsItsShownPart)
{
    GridState grid;
    grid.setColumnCount(1);
    grid.setRowCount(2);
    grid.cell(0, 0).text = "Message";
    // About 5.2 million characters, compared below with the result of shownText and not with the
    // full text.
    grid.cell(1, 0).text = QString(5 * 1024 * 1024, 'm');
    grid.wordWrap = true;

    QTableView view;
    applyGrid(grid, view);
    EXPECT_EQ(view.model()->index(0, 0).data().toString(), shownText(grid.cell(1, 0).text));
}

TEST(GridviewApply, RowsOnATreeAndTheModelIsReused)
{
    GridState grid;
    grid.setColumnCount(2);
    grid.setRowCount(3);
    grid.cell(0, 0).text = "Team";
    grid.cell(0, 1).text = "Team ID";
    grid.cell(1, 0).text = "Red";
    // Grid cell (2, 1) is read back as model index (1, 1), one row up because of the header.
    grid.cell(2, 1).text = "T002";
    grid.setColumnWidth(0, 1500);
    grid.wordWrap = true;

    QTreeView view;
    applyGrid(grid, view);
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.model()->index(0, 0).data().toString(), "Red");
    EXPECT_EQ(view.model()->index(1, 1).data().toString(), "T002");
    // 1500 / 15 = 100 pixels.
    EXPECT_EQ(view.columnWidth(0), 100);
    EXPECT_TRUE(view.wordWrap());

    // A second apply reuses the view's model.
    const QAbstractItemModel* first = view.model();
    // Leaves the header and one data row, so the reused model must also drop the row it no longer
    // needs.
    grid.setRowCount(2);
    applyGrid(grid, view);
    EXPECT_EQ(view.model(), first);
    EXPECT_EQ(view.model()->rowCount(), 1);
}

// Filling 1000 rows by 3 columns one cell at a time could send thousands of signals, each making
// the view do work. The test therefore demands a single model reset and none of the finer signals.
TEST(GridviewApply, AGridJoinsItsViewInOneReset)
{
    GridState grid;
    grid.setColumnCount(3);
    grid.setRowCount(1);
    grid.cell(0, 0).text = "Name";
    QTableView view;
    view.show();
    // This first apply gives the view its model, which has to exist before the spies can be
    // attached to it. They then record only the second apply.
    applyGrid(grid, view);

    grid.setRowCount(1001);
    for (int r = 1; r <= 1000; ++r)
        for (int c = 0; c < 3; ++c)
            grid.cell(r, c).text = QStringLiteral("%1/%2").arg(r).arg(c);
    grid.cell(0, 2).text = "Folder";
    const QAbstractItemModel* model = view.model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy rows(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy headers(model, &QAbstractItemModel::headerDataChanged);
    applyGrid(grid, view);

    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(changes.size() + rows.size() + headers.size(), 0);
    // What the view shows after the reset.
    EXPECT_EQ(view.model(), model);
    EXPECT_EQ(model->rowCount(), 1000);
    EXPECT_EQ(model->index(999, 2).data().toString(), "1000/2");
    EXPECT_EQ(view.horizontalHeader()->model()->headerData(2, Qt::Horizontal).toString(), "Folder");
    // The header view keeps its own section count, so this shows that it followed the reset too.
    EXPECT_EQ(view.verticalHeader()->count(), 1000);
}

// The two lists are built so that a mix-up shows: index 1 is red in "system" but a null icon in
// "modes", and index 2 exists only in "modes", where it is blue.
TEST(GridviewApply, CellPicturesFromTwoListsAlignmentsColoursAndTopRow)
{
    GridState grid;
    grid.setColumnCount(3);
    grid.setRowCount(30);
    grid.cell(0, 1).picture = 1;
    grid.cell(0, 1).pictureList = "system";
    grid.cell(1, 1).picture = 2;
    grid.cell(1, 1).pictureList = "modes";
    grid.cell(1, 1).pictureAlignment = Qt::AlignRight | Qt::AlignVCenter;
    grid.cell(1, 2).text = "late";
    grid.cell(1, 2).alignment = Qt::AlignRight | Qt::AlignTop;
    grid.cell(1, 2).background = 0x112233;
    grid.cell(2, 1).picture = 7; // beyond its list: no picture
    grid.cell(2, 1).pictureList = "modes";
    // Grid row 20 is model row 19, which must end up at the top of the viewport. The view is kept
    // small so that the 29 data rows do not fit and there is room to scroll that far.
    grid.topRow = 20;

    QPixmap red(16, 16), blue(16, 16);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    QTableView view;
    view.resize(300, 200);
    view.show();
    applyGrid(grid, view,
              GridImageLists{{"system", {QIcon(), QIcon(red)}}, {"modes", {QIcon(), QIcon(), QIcon(blue)}}});

    const QAbstractItemModel& model = *view.model();
    // Icons have no equality operator, so the pixel in the middle of the 16 by 16 picture stands
    // for the whole.
    const auto colourOf = [](const QVariant& icon) {
        return icon.value<QIcon>().pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(colourOf(model.headerData(1, Qt::Horizontal, Qt::DecorationRole)), QColor(Qt::red));
    EXPECT_EQ(colourOf(model.index(0, 1).data(Qt::DecorationRole)), QColor(Qt::blue));
    EXPECT_EQ(model.index(0, 1).data(kPictureAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.index(0, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignTop));
    // The background is packed with red in the highest byte: 0x112233 is red 0x11, green 0x22,
    // blue 0x33.
    EXPECT_EQ(model.index(0, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0x11, 0x22, 0x33));
    EXPECT_FALSE(model.index(1, 1).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(view.rowAt(0), 19);
}

namespace {

// Where the pure red pixels of a picture filled red landed in a grab.
QRect redArea(const QWidget& widget, const QRect& within)
{
    const QImage image = const_cast<QWidget&>(widget).grab(within).toImage();
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::red))
                area |= QRect(within.x() + x, within.y() + y, 1, 1);
    return area;
}

} // namespace

// The outbox's sort mark: a bold header with its picture at the right, centred in height; the
// same for a cell; a picture alone goes where its cell says.
TEST(GridviewApply, BoldAndRightCentredPicturesReachTheView)
{
    GridState grid;
    grid.setColumnCount(3);
    grid.setRowCount(2);
    // Row 0 is the header and row 1 the first data row, so both painting paths get the same text,
    // picture and font.
    for (const int row : {0, 1}) {
        localdb::GridCell& cell = grid.cell(row, 1);
        cell.text = "Sent";
        cell.picture = 1;
        cell.pictureRightCentre = true;
        cell.bold = true;
    }
    // No alignment is set here, and the picture is expected in the middle of its cell.
    grid.cell(1, 0).picture = 1;
    grid.cell(1, 2).picture = 1;
    grid.cell(1, 2).pictureAlignment = Qt::AlignRight | Qt::AlignBottom;
    for (const int column : {0, 1, 2})
        grid.setColumnWidth(column, 1500);
    grid.setRowHeight(1, 600);
    QPixmap red(16, 16);
    red.fill(Qt::red);

    QTableView view;
    // A 16 pixel picture in a 30 pixel header leaves room to tell placements apart: drawn at the
    // top its centre would be near 7, while the section's centre is 14, well outside the tolerance
    // of 2.
    view.horizontalHeader()->setFixedHeight(30);
    view.resize(400, 200);
    view.show();
    applyGrid(grid, view, QList<QIcon>{QIcon(), QIcon(red)});

    const QAbstractItemModel& model = *view.model();
    EXPECT_TRUE(model.headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(model.index(0, 1).data(Qt::FontRole).value<QFont>().bold());
    // A cell that is not bold carries no font at all, which leaves the choice to the view.
    EXPECT_FALSE(model.index(0, 0).data(Qt::FontRole).isValid());

    const QHeaderView& header = *view.horizontalHeader();
    EXPECT_EQ(header.height(), 30);
    const QRect section(header.sectionViewportPosition(1), 0, header.sectionSize(1), header.height());
    const QRect mark = redArea(header, section);
    // Stops here if no red was painted, since the positions of an empty rectangle would mean
    // nothing in the checks that follow.
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_GT(mark.left(), section.center().x());
    EXPECT_NEAR(mark.center().y(), section.center().y(), 2);

    // Gives the cell's rectangle together with the red found in it. visualRect answers in viewport
    // coordinates, so the viewport is grabbed and not the view, whose headers would shift the
    // positions.
    const auto cellMark = [&](int column) {
        const QRect cell = view.visualRect(model.index(0, column));
        return std::pair{cell, redArea(*view.viewport(), cell)};
    };
    const auto [besideText, rightMark] = cellMark(1);
    ASSERT_FALSE(rightMark.isEmpty());
    EXPECT_GT(rightMark.left(), besideText.center().x());
    EXPECT_NEAR(rightMark.center().y(), besideText.center().y(), 2);
    const auto [alone, centred] = cellMark(0);
    EXPECT_NEAR(centred.center().x(), alone.center().x(), 2);
    EXPECT_NEAR(centred.center().y(), alone.center().y(), 2);
    const auto [corner, cornerMark] = cellMark(2);
    EXPECT_NEAR(cornerMark.right(), corner.right(), 3);
    EXPECT_NEAR(cornerMark.bottom(), corner.bottom(), 3);
}
