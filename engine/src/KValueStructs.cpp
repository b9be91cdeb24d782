/*
 * Describes the small value structs to the property system, so that their members can be reached
 * by name. A Declare function pairs each member pointer with its name, the macros tie that
 * function to its type, and RegisterValueStructs then touches the types one by one. A member added
 * to one of these structs has to be added to its Declare function as well, and to the size checks
 * where the struct has one.
 */
#include "KValueStructs.h"

#include <type_traits>

// The property system copies and embeds these as raw members.
static_assert(std::is_standard_layout_v<KBox> && sizeof(KBox) == 24);
// The sizes leave no room for padding: a KSphere is a 12-byte center followed by a 4-byte radius,
// 16 in all.
static_assert(sizeof(KVector2) == 8 && sizeof(KSphere) == 16 && sizeof(KFramedRect) == 32);
static_assert(sizeof(KQuat) == 16 && sizeof(KRect) == 16 && sizeof(KPoint) == 8);

namespace {

void DeclareVector(KStruct& type)
{
    KMemberList<KVector>(type).Add(&KVector::x, "x").Add(&KVector::y, "y").Add(&KVector::z, "z");
}

void DeclareVector2(KStruct& type)
{
    // The members here are u and v, so a lookup by x or y finds nothing in a KVector2.
    KMemberList<KVector2>(type).Add(&KVector2::u, "u").Add(&KVector2::v, "v");
}

void DeclareRotator(KStruct& type)
{
    KMemberList<KRotator>(type)
        .Add(&KRotator::pitch, "pitch")
        .Add(&KRotator::yaw, "yaw")
        .Add(&KRotator::roll, "roll");
}

void DeclareBox(KStruct& type)
{
    KMemberList<KBox>(type).Add(&KBox::min, "min").Add(&KBox::max, "max");
}

// Gives a new box a small extent around the origin instead of leaving its corners at zero. Null is
// accepted and ignored.
void ConstructBox(void* data)
{
    if (!data)
        return;
    auto* box = static_cast<KBox*>(data);
    box->min = { -kTinyBoxExtent, -kTinyBoxExtent, -kTinyBoxExtent };
    box->max = { kTinyBoxExtent, kTinyBoxExtent, kTinyBoxExtent };
}

void DeclareSphere(KStruct& type)
{
    KMemberList<KSphere>(type).Add(&KSphere::center, "center").Add(&KSphere::radius, "radius");
}

void DeclarePoint(KStruct& type)
{
    KMemberList<KPoint>(type).Add(&KPoint::x, "x").Add(&KPoint::y, "y");
}

void DeclareRect(KStruct& type)
{
    KMemberList<KRect>(type)
        .Add(&KRect::left, "left")
        .Add(&KRect::top, "top")
        .Add(&KRect::right, "right")
        .Add(&KRect::bottom, "bottom");
}

void DeclareColor(KStruct& type)
{
    KMemberList<KColor>(type)
        .Add(&KColor::r, "r")
        .Add(&KColor::g, "g")
        .Add(&KColor::b, "b")
        .Add(&KColor::a, "a");
}

void DeclareQuat(KStruct& type)
{
    KMemberList<KQuat>(type)
        .Add(&KQuat::x, "x")
        .Add(&KQuat::y, "y")
        .Add(&KQuat::z, "z")
        .Add(&KQuat::w, "w");
}

// All four components 0: not the identity rotation.
void ConstructQuat(void* data)
{
    if (data)
        *static_cast<KQuat*>(data) = KQuat {};
}

void DeclareFramedRect(KStruct& type)
{
    KMemberList<KFramedRect>(type).Add(&KFramedRect::texRect, "texRect").Add(&KFramedRect::border, "border");
}

} // namespace

// The third argument is the construct function. Only KBox and KQuat supply one; the other structs
// pass nullptr there.
K_IMPLEMENT_STRUCT(KVector, DeclareVector, nullptr, nullptr)
K_IMPLEMENT_STRUCT(KVector2, DeclareVector2, nullptr, nullptr)
K_IMPLEMENT_STRUCT(KRotator, DeclareRotator, nullptr, nullptr)
K_IMPLEMENT_STRUCT(KBox, DeclareBox, ConstructBox, nullptr)
K_IMPLEMENT_STRUCT(KSphere, DeclareSphere, nullptr, nullptr)
K_IMPLEMENT_STRUCT(KPoint, DeclarePoint, nullptr, nullptr)
K_IMPLEMENT_STRUCT(KRect, DeclareRect, nullptr, nullptr)
K_IMPLEMENT_STRUCT(KColor, DeclareColor, nullptr, nullptr)
K_IMPLEMENT_STRUCT(KQuat, DeclareQuat, ConstructQuat, nullptr)
K_IMPLEMENT_STRUCT(KFramedRect, DeclareFramedRect, nullptr, nullptr)

void RegisterValueStructs()
{
    // The calls are made for their effect, and the returned descriptions are dropped. The list has
    // the same ten types in the same order as the macros above, so a new struct needs a line in
    // both.
    KStructTraits<KVector>::Get();
    KStructTraits<KVector2>::Get();
    KStructTraits<KRotator>::Get();
    KStructTraits<KBox>::Get();
    KStructTraits<KSphere>::Get();
    KStructTraits<KPoint>::Get();
    KStructTraits<KRect>::Get();
    KStructTraits<KColor>::Get();
    KStructTraits<KQuat>::Get();
    KStructTraits<KFramedRect>::Get();
}
