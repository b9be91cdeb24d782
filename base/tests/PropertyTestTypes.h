#pragma once
// Small struct types and classes that the property, class and object
// manager tests share: a vector, a slice with callbacks and a nested array,
// a member-less struct, and a base and a derived class with members of every
// kind.

#include "KClass.h"
#include "KEnumNames.h"
#include "KName.h"
#include "KObject.h"
#include "KStruct.h"

#include <gtest/gtest.h>

struct TestVector {
    float x, y, z;
};
K_STRUCT_TYPE(TestVector);

// Counts its construction and destruction callbacks.
struct TestSlice {
    float fogStart;
    KArray<TestVector> points;

    static int constructed;
    static int destructed;
};
K_RELOCATABLE(TestSlice);
K_STRUCT_TYPE(TestSlice);

struct TestEmpty {
    int32_t hidden;
};
K_STRUCT_TYPE(TestEmpty);

class TestBase : public KObject {
    K_CLASS(TestBase, KObject)
    int32_t baseValue { 0 };
    KObject* baseRef { nullptr };
};

class TestThing : public TestBase {
    K_CLASS(TestThing, TestBase)
    int32_t count { 0 };
    float speed { 0 };
    KString label;
    KName tag;
    TestBase* target { nullptr };
    bool enabled { false };
    KClass* kind { nullptr };
    int32_t layer { 0 };
    TestVector camLocation {};
    KArray<int32_t> list;
    KArray<TestBase*> skins;
    KArray<TestSlice> daySlice;
    TestEmpty empty {};
    int32_t transient { 0 };
};

// A class outside TestBase's family, for the class tests of references.
class TestOther : public KObject {
    K_CLASS(TestOther, KObject)
    int32_t value { 0 };
};

// A value in a class's default block, reached by its path: the block is an
// instance image, not a constructed object, so it is never used as one.
template <typename V>
V& DefaultValue(KClass& cls, const char* path)
{
    KResolvedProperty resolved = ResolvePropertyPath(cls.Defaults(), &cls, path, false);
    if (!resolved.found)
        ADD_FAILURE() << "no default " << path;
    return *static_cast<V*>(resolved.address);
}
