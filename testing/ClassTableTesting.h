#pragma once
// Checking registered classes and struct types: their own members in order,
// each class against its entry in the manifest's class table, and class
// defaults built again from a test's class files.

#include "KClass.h"
#include "KClassTable.h"
#include "KString.h"
#include "KStruct.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

// The names of the members the type declares itself, in declaration order.
inline std::vector<std::string> OwnMemberNames(const KStruct& type)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < type.MemberCount(); ++i)
        names.emplace_back(type.Member(i)->name.Text());
    return names;
}

// Fails when the manifest or the registry lacks the class, and expects the
// class to match its entry. Callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop at a missing class.
inline void ExpectClassMatchesManifest(const char* name)
{
    const KClassTableEntry* entry = FindClassTableEntry(name);
    ASSERT_NE(entry, nullptr) << name;
    KClass* cls = FindClassByName(name);
    ASSERT_NE(cls, nullptr) << name;
    KString difference;
    EXPECT_TRUE(MatchesClassTableEntry(*cls, *entry, difference)) << difference.Text();
}

// Builds the classes' defaults again from the class files: the registry
// outlives every test, so a repeated run must not see the last run's.
inline void RebuildDefaults(std::initializer_list<KClass*> classes)
{
    KArray<KClass*> list;
    for (KClass* cls : classes)
        list.Push(cls);
    RebuildClassDefaults(list);
}
