#pragma once
// Checking registered classes against the class table of the manifest.

#include "KClass.h"
#include "KClassTable.h"
#include "KString.h"

#include <gtest/gtest.h>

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
