#pragma once

#include "roomboard/RoomModel.h"

#include <QAbstractScrollArea>
#include <QIcon>
#include <QPixmap>
#include <array>

// Pictures of the board's cells, by TCellPlan::Icon. A null pixmap is
// skipped when painting.
struct TRoomIcons
{
    static constexpr int Count = int(TCellPlan::ntOpenDoor) + 1;
    std::array<QPixmap, Count> pixmaps;
    void set(TCellPlan::Icon i, const QIcon &icon);
    // The board's pictures from pic/build/ of the program folder.
    static TRoomIcons fromProgramFolder();
};

// The room grid: one 80 x 60 cell per room, painted from PlanCell. A plain
// click makes a cell current and picks its room; Ctrl-click picks several.
class TxdRoomGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TxdRoomGrid(QWidget *parent = nullptr);
    ~TxdRoomGrid() override;

    TRoomBoard &board() { return *FBoard; }
    const TRoomBoard &board() const { return *FBoard; }

    void SetIcons(const TRoomIcons &icons);
    // Lays out n rooms on the current width (see TRoomBoard::SetRoomCount).
    void SetRoomCount(int n);
    // The room in the current cell; null when the board is empty.
    TRoom *CurrentRoom() const;
    QPoint currentCell() const { return FCurrent; }
    bool hasCurrentCell() const { return FHasCurrent; }
    void setCurrentCell(int col, int row);
    // Cell under a point of the viewport; (-1, -1) outside the cells.
    QPoint cellAt(const QPoint &viewportPos) const;

signals:
    void roomClicked();
    void roomDoubleClicked();
    void enterPressed();
    // The visible width now holds another number of columns than the rooms
    // were laid out for: the board must be filled again.
    void columnsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateScrollBar();
    void repaintCell(const QRect &boardRect);

    TRoomBoard *FBoard;
    TRoomIcons FIcons;
    QPoint FCurrent{0, 0};
    bool FHasCurrent = false;
    int FPlannedRooms = 0;  // the room count of the last layout
};
