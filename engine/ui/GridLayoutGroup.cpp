/*
 * Computes the size a grid of equal cells asks for, then sizes and places the children in it. The
 * order of the passes matters: the horizontal input comes first, the horizontal layout sets cell
 * sizes, and the vertical steps read the rect's width to decide how many columns fit. Positions on
 * both axes are therefore written only in the vertical layout pass.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/FieldTable.h"
#include "engine/ui/RectTransform.h"

namespace engine {

VELOR_COMPONENT(GridLayoutGroup)

namespace {
float On(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
// Whole cells for `count` children in lines of `perLine`, rounding up.
int LinesFor(int count, int perLine) { return perLine <= 0 ? 0 : (count + perLine - 1) / perLine; }
}  // namespace

void GridLayoutGroup::set_cellSize(const Vector2& v) {
    if (v.x == cellSize_.x && v.y == cellSize_.y) return;
    cellSize_ = v;
    SetDirty();
}

void GridLayoutGroup::set_spacing(const Vector2& v) {
    if (v.x == spacing_.x && v.y == spacing_.y) return;
    spacing_ = v;
    SetDirty();
}

// Clamped before it is stored, so 0 or -3 becomes 1. The count later serves as a divisor when
// children are split into lines.
void GridLayoutGroup::set_constraintCount(int v) { SetProperty(constraintCount_, std::max(1, v)); }

int GridLayoutGroup::CellsThatFit(float size, int axis) const {
    const float step = On(cellSize_, axis) + On(spacing_, axis);
    const float pad = static_cast<float>(axis == 0 ? padding().horizontal() : padding().vertical());
    if (step <= 0) return INT_MAX;
    // The last cell needs no spacing after it; a hair of slack keeps an
    // exact fit from rounding down.
    const float fit = std::floor((size - pad + On(spacing_, axis) + 0.001f) / step);
    // The upper cap keeps the float within int range before the cast; the lower one gives a rect
    // too small for a single cell one anyway.
    return std::max(1, static_cast<int>(std::min(fit, static_cast<float>(INT_MAX / 2))));
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int count = static_cast<int>(rectChildren_.size());
    int minColumns = 1;
    int preferredColumns = 1;
    if (constraint_ == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = constraintCount_;
    } else if (constraint_ == Constraint::FixedRowCount) {
        minColumns = preferredColumns = LinesFor(count, constraintCount_);
    } else {
        // Flexible prefers a roughly square grid and keeps a minimum of one column. Ten children
        // give ceil(3.16) = 4 columns; with cells of 100, spacing 10 and no padding that is a
        // minimum width of 100 and a preferred one of 430.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    const float pad = static_cast<float>(padding().horizontal());
    SetLayoutInputForAxis(pad + (cellSize_.x + spacing_.x) * static_cast<float>(minColumns) - spacing_.x,
                          pad + (cellSize_.x + spacing_.x) * static_cast<float>(preferredColumns) - spacing_.x,
                          -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    const int count = static_cast<int>(rectChildren_.size());
    int rows = 1;
    if (constraint_ == Constraint::FixedColumnCount) {
        rows = LinesFor(count, constraintCount_);
    } else if (constraint_ == Constraint::FixedRowCount) {
        rows = constraintCount_;
    } else {
        const RectTransform* rt = rectTransform();
        // Uses the width the rect has now, so the horizontal layout must already be applied or the
        // row count follows an old width.
        rows = LinesFor(count, CellsThatFit(rt ? rt->rect().width : 0, 0));
    }
    const float space =
        static_cast<float>(padding().vertical()) + (cellSize_.y + spacing_.y) * static_cast<float>(rows) - spacing_.y;
    // Minimum and preferred height are the same, since the row count is already settled; the -1 is
    // passed as the flexible size.
    SetLayoutInputForAxis(space, space, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    const int count = static_cast<int>(rectChildren_.size());
    if (axis == 0) {
        for (RectTransform* child : rectChildren_)
            child->SetAnchorsAndPlacement(Vector2::up(), Vector2::up(), child->anchoredPosition(), cellSize_);
        return;
    }
    const RectTransform* rt = rectTransform();
    // An empty grid stops here, which also keeps the clamps below valid: their upper bound, count,
    // is at least 1.
    if (!rt || count == 0) return;
    int columns = 1;
    int rows = 1;
    if (constraint_ == Constraint::FixedColumnCount) {
        columns = constraintCount_;
        rows = std::max(1, LinesFor(count, columns));
    } else if (constraint_ == Constraint::FixedRowCount) {
        rows = constraintCount_;
        columns = std::max(1, LinesFor(count, rows));
    } else {
        columns = CellsThatFit(rt->rect().width, 0);
        rows = CellsThatFit(rt->rect().height, 1);
    }
    // The cells actually used: lines along the start axis hold `perLine`.
    const bool rowsFirst = startAxis_ == Axis::Horizontal;
    const int perLine = rowsFirst ? columns : rows;
    int usedColumns, usedRows;
    if (rowsFirst) {
        // Only occupied cells count towards the aligned block: two children in a grid four columns
        // wide are aligned as two columns, not four.
        usedColumns = std::clamp(columns, 1, count);
        usedRows = std::clamp(rows, 1, std::max(1, LinesFor(count, perLine)));
    } else {
        usedRows = std::clamp(rows, 1, count);
        usedColumns = std::clamp(columns, 1, std::max(1, LinesFor(count, perLine)));
    }
    // n cells have n - 1 gaps between them: three cells of 100 with spacing 10 need 320.
    const float requiredX =
        static_cast<float>(usedColumns) * cellSize_.x + static_cast<float>(usedColumns - 1) * spacing_.x;
    const float requiredY = static_cast<float>(usedRows) * cellSize_.y + static_cast<float>(usedRows - 1) * spacing_.y;
    const float startX = GetStartOffset(0, requiredX);
    const float startY = GetStartOffset(1, requiredY);
    const bool fromRight = startCorner_ == Corner::UpperRight || startCorner_ == Corner::LowerRight;
    const bool fromBottom = startCorner_ == Corner::LowerLeft || startCorner_ == Corner::LowerRight;
    for (int i = 0; i < count; ++i) {
        // Division gives the line and remainder the place in it. With five children, three columns
        // and rows first, child 4 lands at x = 1, y = 1.
        int x = rowsFirst ? i % perLine : i / perLine;
        int y = rowsFirst ? i / perLine : i % perLine;
        // Mirrors within the used cells, not all that would fit. In that example a LowerRight
        // start moves child 4 to x = 1, y = 0, and child 0 to x = 2, y = 1.
        if (fromRight) x = usedColumns - 1 - x;
        if (fromBottom) y = usedRows - 1 - y;
        RectTransform* child = rectChildren_[static_cast<std::size_t>(i)];
        SetChildAlongAxis(child, 0, startX + (cellSize_.x + spacing_.x) * static_cast<float>(x), cellSize_.x, 1);
        SetChildAlongAxis(child, 1, startY + (cellSize_.y + spacing_.y) * static_cast<float>(y), cellSize_.y, 1);
    }
}

}  // namespace engine
