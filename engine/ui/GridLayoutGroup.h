#pragma once
// Lays its children out in a grid of equal cells (cellSize, spacing apart),
// filling rows (startAxis Horizontal) or columns (Vertical) from the
// startCorner. The columns follow the constraint: as many as fit the width
// (Flexible), constraintCount columns (FixedColumnCount), or as many as
// constraintCount rows need (FixedRowCount). childAlignment places the
// whole grid in the rect less the padding. Children are set to the cell
// size and anchored to the top-left.
#include "engine/core/EnumNames.h"
#include "engine/math/Vector2.h"
#include "engine/ui/LayoutGroup.h"

namespace engine {

class GridLayoutGroup final : public LayoutGroup {
public:
    static constexpr std::string_view kTypeName = "GridLayoutGroup";

    enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
    friend VELOR_ENUM_NAMES(Corner, "GridLayoutGroup.Corner", {"UpperLeft", Corner::UpperLeft},
                            {"UpperRight", Corner::UpperRight}, {"LowerLeft", Corner::LowerLeft},
                            {"LowerRight", Corner::LowerRight})
    friend VELOR_ENUM_NAMES(Axis, "GridLayoutGroup.Axis", {"Horizontal", Axis::Horizontal},
                            {"Vertical", Axis::Vertical})
    friend VELOR_ENUM_NAMES(Constraint, "GridLayoutGroup.Constraint", {"Flexible", Constraint::Flexible},
                            {"FixedColumnCount", Constraint::FixedColumnCount},
                            {"FixedRowCount", Constraint::FixedRowCount})

    Corner startCorner() const { return startCorner_; }
    void set_startCorner(Corner v) { SetProperty(startCorner_, v); }
    Axis startAxis() const { return startAxis_; }
    void set_startAxis(Axis v) { SetProperty(startAxis_, v); }
    const Vector2& cellSize() const { return cellSize_; }
    void set_cellSize(const Vector2& v);
    const Vector2& spacing() const { return spacing_; }
    void set_spacing(const Vector2& v);
    Constraint constraint() const { return constraint_; }
    void set_constraint(Constraint v) { SetProperty(constraint_, v); }
    // At least 1.
    int constraintCount() const { return constraintCount_; }
    void set_constraintCount(int v);

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    template <typename Fields>
    static void DeclareFields(Fields& f) {
        using G = GridLayoutGroup;
        LayoutGroup::DeclareFields(f);
        f.Add("startCorner", &G::startCorner_, &G::set_startCorner);
        f.Add("startAxis", &G::startAxis_, &G::set_startAxis);
        f.Add("cellSize", &G::cellSize_, &G::set_cellSize);
        f.Add("spacing", &G::spacing_, &G::set_spacing);
        f.Add("constraint", &G::constraint_, &G::set_constraint);
        f.Add("constraintCount", &G::constraintCount_, &G::set_constraintCount);
    }

private:
    // Sizes the cells on the horizontal pass, places them on the vertical
    // one (both coordinates: the width is known by then).
    void SetCellsAlongAxis(int axis);
    // Cells that fit along an axis of `size` (at least 1).
    int CellsThatFit(float size, int axis) const;

    Corner startCorner_ = Corner::UpperLeft;
    Axis startAxis_ = Axis::Horizontal;
    Vector2 cellSize_{100, 100};
    Vector2 spacing_{0, 0};
    Constraint constraint_ = Constraint::Flexible;
    int constraintCount_ = 2;
};

}  // namespace engine
