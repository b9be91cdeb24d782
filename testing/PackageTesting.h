#pragma once
// Tests of package files: the package root is a fresh folder, and every
// package opened is closed again at the end.

#include "KArray.h"
#include "KClass.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPackageFile.h"
#include "KString.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

inline void CloseAllPackages()
{
    for (;;) {
        auto it = PackageMap.begin();
        if (it == PackageMap.end())
            return;
        ClosePackage(it->value);
    }
}

// Derived fixtures register their classes in their own SetUp and reset
// their switches in their own TearDown, calling these too.
class PackageFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldRoot = PkgRootDir;
        PkgRootDir = m_folder.Path().c_str();
        PackageDropList.Empty();
        CheckReportText.Clear();
    }

    void TearDown() override
    {
        CloseAllPackages();
        PkgRootDir = m_oldRoot;
        PackageDropList.Empty();
        CheckReportText.Clear();
    }

    TempFolder m_folder;
    KString m_oldRoot;
};
