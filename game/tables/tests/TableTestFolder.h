#pragma once
// Table fixtures: CSV text written into a fresh temporary folder per test
// under a fixed key 00 01 ... 0F. A folder is never reused: the first read
// leaves a ".tbl" that would shadow later edits of the CSV.

#include "KName.h"
#include "TableFileKey.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitNames();
        for (int32_t i = 0; i < kTableFileKeySize; ++i)
            TableFileKey[i] = uint8_t(i);
        FreeTables();
    }
    void TearDown() override
    {
        FreeTables();
        ShutdownNames();
    }
    // The fixture's tables, freed before and after each test so that no test
    // sees another's records.
    virtual void FreeTables() { }

    // Writes "<name>.csv" from its lines, each ended by CR LF, and returns
    // the table's path without extension.
    std::string Csv(const std::string& name, std::initializer_list<std::string> lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        folder.Write(name + ".csv", text);
        return folder.Path(name);
    }

    // Writes the file name, extension included, and returns its path.
    std::string File(const std::string& name, const std::string& text)
    {
        folder.Write(name, text);
        return folder.Path(name);
    }

    TempFolder folder;
};
