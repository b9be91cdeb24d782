/*
 * Describes the shared test structs and classes to the property system, member by member, so that
 * tests can reach values by name. TestSlice also supplies callbacks that build and destroy it in
 * given storage and count each run. TestEmpty has no declare function, so its one member is not
 * declared.
 */
#include "PropertyTestTypes.h"

// None of the functions here reset the counters, so they keep adding up unless a test sets them.
int TestSlice::constructed = 0;
int TestSlice::destructed = 0;

namespace {

void DeclareVector(KStruct& type)
{
    KMemberList<TestVector>(type).Add(&TestVector::x, "x").Add(&TestVector::y, "y").Add(&TestVector::z, "z");
}

void DeclareSlice(KStruct& type)
{
    KMemberList<TestSlice>(type).Add(&TestSlice::fogStart, "fogStart").Add(&TestSlice::points, "points");
}

void ConstructSlice(void* data)
{
    if (!data)
        return;
    // Placement new builds the slice in the caller's storage, so DestructSlice runs the destructor
    // directly and leaves that storage to the caller.
    new (data) TestSlice();
    ++TestSlice::constructed;
}

void DestructSlice(void* data)
{
    if (!data)
        return;
    static_cast<TestSlice*>(data)->~TestSlice();
    ++TestSlice::destructed;
}

void DeclareBase(KStruct& type)
{
    KMemberList<TestBase>(type).Add(&TestBase::baseValue, "baseValue").Add(&TestBase::baseRef, "baseRef");
}

void DeclareThing(KStruct& type)
{
    KMemberList<TestThing>(type)
        .Add(&TestThing::count, "count")
        .Add(&TestThing::speed, "speed")
        .Add(&TestThing::label, "label")
        .Add(&TestThing::tag, "tag")
        .Add(&TestThing::target, "target")
        .Add(&TestThing::enabled, "enabled")
        .Add(&TestThing::kind, "kind", &TestBase::StaticClass)
        .Add(&TestThing::layer, "layer", TLT_Names)
        .Add(&TestThing::camLocation, "camLocation")
        .Add(&TestThing::list, "list")
        .Add(&TestThing::skins, "skins")
        .Add(&TestThing::daySlice, "daySlice")
        .Add(&TestThing::empty, "empty")
        .Add(&TestThing::transient, "transient", PF_NotStored);
}

void DeclareOther(KStruct& type)
{
    KMemberList<TestOther>(type).Add(&TestOther::value, "value");
}

} // namespace

K_IMPLEMENT_STRUCT(TestVector, DeclareVector, nullptr, nullptr)
K_IMPLEMENT_STRUCT(TestSlice, DeclareSlice, ConstructSlice, DestructSlice)
K_IMPLEMENT_STRUCT(TestEmpty, nullptr, nullptr, nullptr)
K_IMPLEMENT_CLASS(TestBase, "Base", DeclareBase)
K_IMPLEMENT_CLASS(TestThing, "Base", DeclareThing)
K_IMPLEMENT_CLASS(TestOther, "Base", DeclareOther)
