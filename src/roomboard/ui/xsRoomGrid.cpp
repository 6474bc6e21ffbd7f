/*
 * Draws the room board as a vertically scrolling grid of fixed-size cells, and turns mouse, key
 * and wheel input into current-cell changes, room picks and signals. The owned TRoomBoard holds
 * the rooms, the layout and the picks. Each painted cell asks PlanCell for a background, icon
 * placements and texts, and draws the icons from a TRoomIcons table loaded from pic/build/. Board
 * signals drive the repaints: cellChanged repaints one cell rect, and layoutChanged recomputes the
 * scroll range. Painting and hit-testing work in board coordinates, shifted by the scroll bar
 * value.
 */
#include "roomboard/ui/xsRoomGrid.h"

#include "core/ProgramPaths.h"

#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Edge length in pixels of every icon. File pictures are scaled into it and QIcon pixmaps are
// requested at it. It also stands in for the guest icon's width when that picture is missing.
constexpr int IconSize = 16;
const QColor GridLineColor(0xC0, 0xC0, 0xC0);

// Loads one picture from pic/build/ under the program folder. A missing or unreadable file yields
// a null pixmap, which painting skips. KeepAspectRatio means a non-square picture fits inside
// IconSize by IconSize with one side shorter.
QPixmap pictureFile(const QString &file)
{
    const QString path = ProgramPaths::path(QStringLiteral("pic/build/") + file);
    if (!QFileInfo::exists(path))
        return {};
    QImageReader reader(path);
    const QImage image = reader.read();
    return image.isNull()
               ? QPixmap()
               : QPixmap::fromImage(image.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Maps a plan's background to a colour. Highlight follows the widget palette, and the others come
// from the board's RGB colour settings. The return after the switch covers values outside the
// listed enumerators.
QColor backgroundColor(const TBoardColors &c, TCellPlan::Background b, const QPalette &pal)
{
    switch (b) {
    case TCellPlan::Highlight:
        return pal.color(QPalette::Highlight);
    case TCellPlan::Back:
        return QColor::fromRgb(c.BackColor);
    case TCellPlan::Service:
        return QColor::fromRgb(c.ServiceColor);
    case TCellPlan::Booked:
        return QColor::fromRgb(c.BookedColor);
    case TCellPlan::Reserved:
        return QColor::fromRgb(c.ReservedColor);
    case TCellPlan::Dirty:
        return QColor::fromRgb(c.DirtyColor);
    case TCellPlan::Egt:
        return QColor::fromRgb(c.EgtColor);
    }
    return QColor::fromRgb(c.BackColor);
}

}  // namespace

// A null icon clears the entry, so that picture is no longer drawn.
void TRoomIcons::set(TCellPlan::Icon i, const QIcon &icon)
{
    pixmaps[size_t(i)] = icon.isNull() ? QPixmap() : icon.pixmap(IconSize, IconSize);
}

// Icons not listed in the table below keep null pixmaps. CloseDoor.ico and OpenDoor.ico each fill
// two entries: the switch door state and the networked door state.
TRoomIcons TRoomIcons::fromProgramFolder()
{
    TRoomIcons t;
    const std::pair<TCellPlan::Icon, const char *> files[] = {{TCellPlan::stNormal, "siNormal.ico"},
                                                              {TCellPlan::stBad, "siBad.ico"},
                                                              {TCellPlan::stBooked, "siBooked.ico"},
                                                              {TCellPlan::stReserved, "siReserved.ico"},
                                                              {TCellPlan::stDirty, "siDirty.ico"},
                                                              {TCellPlan::Guest, "CheckIn.ico"},
                                                              {TCellPlan::ssDisconnect_, "Switchdisconnect.ico"},
                                                              {TCellPlan::ssOff, "Switchoff.ico"},
                                                              {TCellPlan::ssOn, "Switchon.ico"},
                                                              {TCellPlan::SwitchClosedDoor, "CloseDoor.ico"},
                                                              {TCellPlan::SwitchOpenDoor, "OpenDoor.ico"},
                                                              {TCellPlan::ntOnline, "Online.ico"},
                                                              {TCellPlan::ntOffline, "Onlinerror.ico"},
                                                              {TCellPlan::ntAlwaysOpen, "AlwaysOpenDoor.ico"},
                                                              {TCellPlan::ntKeyOpen, "KeyOpenDoor.ico"},
                                                              {TCellPlan::ntCardOpen, "CardOpenDoor.ico"},
                                                              {TCellPlan::ntCloseDoor, "CloseDoor.ico"},
                                                              {TCellPlan::ntOpenDoor, "OpenDoor.ico"}};
    for (const auto &[icon, file] : files)
        t.pixmaps[size_t(icon)] = pictureFile(QString::fromLatin1(file));
    return t;
}

TxdRoomGrid::TxdRoomGrid(QWidget *parent)
    : QAbstractScrollArea(parent)
    , FBoard(new TRoomBoard(this))
{
    setObjectName(QStringLiteral("xdRoomGrid"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Columns are fitted to the viewport width, so only vertical scrolling exists.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One arrow step on the scroll bar moves exactly one row.
    verticalScrollBar()->setSingleStep(CellHeight);
    viewport()->setAutoFillBackground(true);
    // cellChanged carries a rect in board coordinates, and repaintCell shifts it by the scroll
    // offset.
    connect(FBoard, &TRoomBoard::cellChanged, this, &TxdRoomGrid::repaintCell);
    // A new layout can change the row count, so the scroll range is recomputed before the full
    // repaint.
    connect(FBoard, &TRoomBoard::layoutChanged, this, [this] {
        updateScrollBar();
        viewport()->update();
    });
    // paintEvent reads the scroll value itself, so any scroll only needs a plain repaint of the
    // viewport.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

TxdRoomGrid::~TxdRoomGrid()
{
    // The rooms' switches point back at the board: empty it while both live.
    FBoard->ClearRoom();
}

void TxdRoomGrid::SetIcons(const TRoomIcons &icons)
{
    FIcons = icons;
    viewport()->update();
}

// A count of zero or less still goes to the board. It leaves FPlannedRooms at the last positive
// count, which updateScrollBar keeps using for the scroll range.
void TxdRoomGrid::SetRoomCount(int n)
{
    if (n > 0)
        FPlannedRooms = n;
    FBoard->SetRoomCount(n, viewport()->width());
}

// Null both before any cell was made current and when the current cell holds no room.
TRoom *TxdRoomGrid::CurrentRoom() const
{
    return FHasCurrent ? FBoard->RoomAt(FCurrent.x(), FCurrent.y()) : nullptr;
}

// Repaints both the previously current cell and the new one so the highlight moves. Before the
// first call FCurrent is (0, 0), so that cell is repainted as well.
void TxdRoomGrid::setCurrentCell(int col, int row)
{
    const QPoint old = FCurrent;
    FCurrent = QPoint(col, row);
    FHasCurrent = true;
    repaintCell(QRect(old.x() * CellWidth, old.y() * CellHeight, CellWidth, CellHeight));
    repaintCell(QRect(col * CellWidth, row * CellHeight, CellWidth, CellHeight));
}

QPoint TxdRoomGrid::cellAt(const QPoint &pos) const
{
    // Converts to board coordinates. Negative values are rejected before dividing because integer
    // division truncates toward zero: x = -10 would otherwise give column 0.
    const int y = pos.y() + verticalScrollBar()->value();
    if (pos.x() < 0 || y < 0)
        return {-1, -1};
    const int col = pos.x() / CellWidth;
    const int row = y / CellHeight;
    // A cell inside the grid may still hold no room, so callers check RoomAt where that matters.
    if (col >= FBoard->ColCount() || row >= FBoard->RowCount())
        return {-1, -1};
    return {col, row};
}

void TxdRoomGrid::updateScrollBar()
{
    // The layout keeps a spare row below the rooms; scrolling ends at the
    // last row that holds a room.
    const int cols = std::max(1, FBoard->ColCount());
    // Takes the larger of the last laid-out count and the board's actual count. Example: 12 rooms
    // in 5 columns give (12 + 4) / 5 = 3 rows. With RowCount 4, total is 3 * CellHeight, and a
    // viewport two rows high gets a range of 0 to one CellHeight.
    const int rooms = std::max(FPlannedRooms, FBoard->RoomCount());
    const int roomRows = (rooms + cols - 1) / cols;
    const int total = std::min(FBoard->RowCount(), roomRows) * CellHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    // Clamped at zero, so a viewport taller than the rooms gets no scrolling; wheelEvent tests for
    // that zero maximum.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

void TxdRoomGrid::repaintCell(const QRect &boardRect)
{
    // Board y minus the scroll value gives viewport y. A cell scrolled out of view yields a rect
    // outside the viewport.
    viewport()->update(boardRect.translated(0, -verticalScrollBar()->value()));
}

void TxdRoomGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const int offset = verticalScrollBar()->value();
    // The dirty rect is moved into board coordinates and the painter is shifted by the same
    // offset. Cells are therefore drawn at col * CellWidth, row * CellHeight whatever the scroll
    // position.
    const QRect dirty = event->rect().translated(0, offset);
    p.translate(0, -offset);
    // The area is cleared to the palette's base colour first, so cells without a room and the
    // space past the last column show blank.
    p.fillRect(dirty, palette().color(QPalette::Base));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);

    // Only cells touching the dirty rect are visited. With an empty board, RowCount - 1 is -1, so
    // the loops never run.
    const int firstRow = std::max(0, dirty.top() / CellHeight);
    const int lastRow = std::min(FBoard->RowCount() - 1, dirty.bottom() / CellHeight);
    const int firstCol = std::max(0, dirty.left() / CellWidth);
    const int lastCol = std::min(FBoard->ColCount() - 1, dirty.right() / CellWidth);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = firstCol; col <= lastCol; ++col) {
            const QRect cell(col * CellWidth, row * CellHeight, CellWidth, CellHeight);
            p.setPen(GridLineColor);
            // Shrunk by one pixel so the one-pixel outline ends on the cell's own last pixel
            // rather than on the next cell's first.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            TRoom *room = FBoard->RoomAt(col, row);
            if (!room)
                continue;
            // Until the operator picks a cell no room is drawn as current.
            const bool current = FHasCurrent && FCurrent == QPoint(col, row);
            const TCellPlan plan = PlanCell(*FBoard, *room, current);
            // The fill covers the same rect as the outline. It paints over the top and left lines,
            // leaving the grid line visible on the right and bottom edges.
            const QRect inner = cell.adjusted(0, 0, -1, -1);
            p.fillRect(inner, backgroundColor(FBoard->Colors, plan.background, palette()));
            // Texts marked afterIcon are shifted by the guest icon's actual width. When that
            // picture is missing they are shifted by IconSize, so the text column stays in place.
            const int iconWidth = FIcons.pixmaps[size_t(TCellPlan::Guest)].isNull()
                                      ? IconSize
                                      : FIcons.pixmaps[size_t(TCellPlan::Guest)].width();
            for (const TCellPlan::IconAt &i : plan.icons) {
                const QPixmap &pm = FIcons.pixmaps[size_t(i.icon)];
                if (pm.isNull())
                    continue;
                // fromBottom offsets count up from the cell's lower edge. With offset.y 16, the
                // picture's top sits 16 pixels above the cell bottom, so a 16-pixel icon ends
                // flush with it.
                const int y = i.fromBottom ? cell.bottom() + 1 - i.offset.y() : cell.top() + i.offset.y();
                p.drawPixmap(cell.left() + i.offset.x(), y, pm);
            }
            // Text on the highlight background takes the palette's matching text colour so it
            // stays readable.
            p.setPen(plan.background == TCellPlan::Highlight ? palette().color(QPalette::HighlightedText)
                                                             : QColor(Qt::black));
            const QFontMetrics fm(p.font());
            for (const TCellPlan::TextAt &t : plan.texts) {
                // fromRight offsets count left from the cell's right edge.
                int x = t.fromRight ? cell.right() + 1 - t.offset.x() : cell.left() + t.offset.x();
                if (t.afterIcon)
                    x += iconWidth;
                // offset.y marks the top of the text; adding the ascent turns it into the baseline
                // that drawText expects.
                p.drawText(QPoint(x, cell.top() + t.offset.y() + fm.ascent()), t.text);
            }
        }
    }
}

void TxdRoomGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint c = cellAt(event->position().toPoint());
        // Ctrl-click takes focus explicitly and toggles only the clicked room's pick, leaving the
        // other picks as they are.
        if (event->modifiers() & Qt::ControlModifier) {
            setFocus();
            if (c.x() >= 0)
                FBoard->ToggleSelected(c.x(), c.y());
        } else if (c.x() >= 0) {
            // A true result from PlainClick triggers a full viewport repaint. The move of the
            // current cell is repainted separately below.
            if (FBoard->PlainClick(c.x(), c.y()))
                viewport()->update();
        }
        if (c.x() >= 0)
            setCurrentCell(c.x(), c.y());
        // roomClicked is emitted for every left press, including one outside the cells; the
        // current cell changes only on a hit.
        emit roomClicked();
    } else if (event->button() == Qt::RightButton) {
        // The popup acts on the room under the pointer: it is picked first,
        // unless it belongs to the rooms picked already.
        const QPoint c = cellAt(event->position().toPoint());
        if (c.x() >= 0 && FBoard->RoomAt(c.x(), c.y())) {
            if (!FBoard->RoomAt(c.x(), c.y())->Selected() && FBoard->PlainClick(c.x(), c.y()))
                viewport()->update();
            setCurrentCell(c.x(), c.y());
            emit roomClicked();
        }
    }
    // The event is passed on to the base class after handling in every case.
    QAbstractScrollArea::mousePressEvent(event);
}

void TxdRoomGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a press on a cell inside the grid counts, whether or not that cell holds a room.
    if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint()).x() >= 0)
        emit roomDoubleClicked();
}

void TxdRoomGrid::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys start from FCurrent, which is (0, 0) before any cell was made current.
    int col = FCurrent.x();
    int row = FCurrent.y();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit enterPressed();
        return;
    case Qt::Key_Left:
        --col;
        break;
    case Qt::Key_Right:
        ++col;
        break;
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A move is applied only onto a cell holding a room, so the arrows stop at the grid's edges
    // and at empty cells.
    if (FBoard->RoomAt(col, row)) {
        FBoard->PlainClick(col, row);
        setCurrentCell(col, row);
        emit roomClicked();
    }
}

void TxdRoomGrid::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    if (bar->maximum() > 0) {
        // Each wheel event scrolls one row whatever the size of angleDelta, and setValue clamps at
        // the range ends.
        const int step = event->angleDelta().y() > 0 ? -CellHeight : CellHeight;
        bar->setValue(bar->value() + step);
        event->accept();
        return;
    }
    // With nothing to scroll, the event goes to the base class, which can pass it on to a parent.
    QAbstractScrollArea::wheelEvent(event);
}

void TxdRoomGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
    viewport()->update();
    // The new width holds width / CellWidth columns, at least 1. Only a change against the board's
    // layout, with rooms present, asks for a refill through columnsChanged.
    if (FBoard->RoomCount() > 0 && std::max(1, viewport()->width() / CellWidth) != FBoard->ColCount())
        emit columnsChanged();
}
