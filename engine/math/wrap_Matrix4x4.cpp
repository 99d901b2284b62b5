/*
 * Exposes Matrix4x4 to Lua as a value type, with element, row and column access, transforms and
 * factory functions. Accessors that take an index go through small wrappers that check it first,
 * so a bad index from a script raises an error before the matrix is touched. Multiplication reads
 * its operands from the Lua stack because the right side may be a matrix or a Vector4.
 */
#include <stdexcept>

#include "engine/math/Matrix4x4.h"
#include "engine/math/wrap_Math.h"

namespace engine {
namespace {

using M = Matrix4x4;

std::string FormatMatrix(const M& m, int decimals) {
    // A negative count stands for the default: "F2" arrives as 2, while a missing or unreadable
    // format arrives as -1 and gives five decimals.
    const int d = decimals < 0 ? 5 : decimals;
    std::string out;
    char buffer[48];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            std::snprintf(buffer, sizeof buffer, "%.*f", d, m(row, col));
            out += buffer;
            // Tabs separate columns and each row ends in a newline, the last one included, so the
            // text itself ends with a line break.
            out += col < 3 ? '\t' : '\n';
        }
    }
    return out;
}

// C++ only asserts the index; a script gets an error instead.
int CheckIndex(int i, int count, const char* what) {
    // Valid indices are 0 to count - 1, not Lua's usual 1-based range. With count 4, index 4
    // throws "row index 4 out of range 0..3".
    if (i < 0 || i >= count)
        throw std::out_of_range(std::string(what) + " index " + std::to_string(i) + " out of range 0.." +
                                std::to_string(count - 1));
    return i;
}
Vector4 GetColumn(const M& m, int i) { return m.GetColumn(CheckIndex(i, 4, "column")); }
Vector4 GetRow(const M& m, int i) { return m.GetRow(CheckIndex(i, 4, "row")); }
// The setters take a pointer because they write into the matrix; the index is checked before that
// write.
void SetColumn(M* m, int i, const Vector4& v) { m->SetColumn(CheckIndex(i, 4, "column"), v); }
void SetRow(M* m, int i, const Vector4& v) { m->SetRow(CheckIndex(i, 4, "row"), v); }
// m:Get(row, column) and m:Set(row, column, value) stand in for C++'s m(row, column).
float GetElement(const M& m, int row, int col) { return m(CheckIndex(row, 4, "row"), CheckIndex(col, 4, "column")); }
// Both indices are checked before the element is written. C++ does not fix which check runs first,
// so with two bad indices either may be the one reported.
void SetElement(M* m, int row, int col, float v) { (*m)(CheckIndex(row, 4, "row"), CheckIndex(col, 4, "column")) = v; }

// m * m composes; m * Vector4 transforms.
int MatrixMul(lua_State* L) {
    return lua::RunBound(L, "operator", [](lua_State* L) -> int {
        using luawrap::Get;
        using luawrap::Is;
        // Lua also calls __mul when only the right operand has it, so the left side must be
        // tested: 2 * m arrives here and falls through to the error.
        if (Is<M>(L, 1)) {
            if (Is<M>(L, 2)) return lua::PushResult(L, Get<M>(L, 1) * Get<M>(L, 2));
            if (Is<Vector4>(L, 2)) return lua::PushResult(L, Get<M>(L, 1) * Get<Vector4>(L, 2));
        }
        // ThrowNoOperator is [[noreturn]], which is why no return value follows it.
        luawrap::ThrowNoOperator(L, "Matrix4x4");
    });
}

}  // namespace

VELOR_LUA_BINDINGS(Matrix4x4) {
    using namespace lua;
    // The class object is kept in a variable because AddToString below takes it by non-const
    // reference.
    auto c = Class<M>("Matrix4x4");
    c.ValueType()
        .Constructor<>()
        .Constructor<const Vector4&, const Vector4&, const Vector4&, const Vector4&>()
        .Property("m00", &M::m00).Property("m01", &M::m01).Property("m02", &M::m02).Property("m03", &M::m03)
        .Property("m10", &M::m10).Property("m11", &M::m11).Property("m12", &M::m12).Property("m13", &M::m13)
        .Property("m20", &M::m20).Property("m21", &M::m21).Property("m22", &M::m22).Property("m23", &M::m23)
        .Property("m30", &M::m30).Property("m31", &M::m31).Property("m32", &M::m32).Property("m33", &M::m33)
        .Property("inverse", &M::inverse)
        .Property("transpose", &M::transpose)
        .Property("determinant", &M::determinant)
        .Property("isIdentity", &M::isIdentity)
        .Property("rotation", &M::rotation)
        .Property("lossyScale", &M::lossyScale)
        .Method("GetColumn", &GetColumn)
        .Method("GetRow", &GetRow)
        .Method("SetColumn", &SetColumn)
        .Method("SetRow", &SetRow)
        .Method("Get", &GetElement)
        .Method("Set", &SetElement)
        .Method("GetPosition", &M::GetPosition)
        .Method("SetTRS", &M::SetTRS)
        .Method("ValidTRS", &M::ValidTRS)
        .Method("MultiplyPoint", &M::MultiplyPoint)
        .Method("MultiplyPoint3x4", &M::MultiplyPoint3x4)
        .Method("MultiplyVector", &M::MultiplyVector)
        .StaticProperty("zero", &M::zero)
        .StaticProperty("identity", &M::identity)
        .Static("TRS", &M::TRS)
        .Static("Translate", &M::Translate)
        .Static("Rotate", &M::Rotate)
        .Static("Scale", &M::Scale)
        .Static("Ortho", &M::Ortho)
        .Static("Perspective", &M::Perspective)
        .Static("Frustum", &M::Frustum)
        .Static("LookAt", &M::LookAt)
        .Static("Inverse", +[](const M& m) { return m.inverse(); })
        .Static("Transpose", +[](const M& m) { return m.transpose(); })
        .Metamethod("__mul", &MatrixMul);
    luawrap::AddToString<M, &FormatMatrix>(c);
}

}  // namespace engine
