#pragma once
// The unit fixture for the unit data tables: the fixed table key 00 01 ...
// 0F, the module's fixture tables copied into the test's own folder (the
// working folder, so that part table paths in a table resolve inside it:
// the first read of a table leaves a ".tbl" beside it), and the worker
// thread running.

#include "KWorker.h"
#include "TableFileKey.h"
#include "UnitTestFixture.h"

#include <filesystem>
#include <string>

class UnitTableTest : public UnitTest {
protected:
    void SetUp() override
    {
        UnitTest::SetUp();
        for (int32_t i = 0; i < kTableFileKeySize; ++i)
            TableFileKey[i] = uint8_t(i);
        std::filesystem::copy(TEST_FIXTURES_DIR, folder.Path(), std::filesystem::copy_options::recursive);
        StartWorkerThread();
    }
    void TearDown() override
    {
        FreeTables();
        StopWorkerThread();
        UnitTest::TearDown();
    }
    // Frees what the test loaded; runs while the worker still does.
    virtual void FreeTables() { }

    // A fixture table's path without extension, inside the test's folder.
    std::string Table(const std::string& relative) const { return folder.Path(relative); }
};
