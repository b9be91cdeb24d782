#pragma once
// Table fixtures: CSV text written into a fresh temporary folder per test
// under a fixed key 00 01 ... 0F. A folder is never reused: the first read
// leaves a ".tbl" that would shadow later edits of the CSV.

#include "KClass.h"
#include "KGeom.h"
#include "KName.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "TableFileKey.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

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
        // The tables' geometry references are never given back in the game;
        // a test gives them back so that its objects can go.
        for (KGeom* geom : m_geoms) {
            while (geom->refCount > 0)
                geom->Release();
        }
        for (KObject* object : m_objects)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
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

    // Makes an object of class T, found by tables as "none.<name>"; it is
    // deleted when the test ends.
    template <typename T = KObject>
    T* MakeObject(const char* name)
    {
        auto* object = static_cast<T*>(CreateObject(&T::StaticClass(), name, nullptr, nullptr));
        m_objects.push_back(object);
        if constexpr (std::is_base_of_v<KGeom, T>)
            m_geoms.push_back(object);
        return object;
    }

    TempFolder folder;

private:
    std::vector<KObject*> m_objects;
    std::vector<KGeom*> m_geoms;
};

// A table test whose cells name geometry and textures: both classes are
// registered before the test makes or looks up objects of them.
class DisplayTableTest : public TableTest {
protected:
    void SetUp() override
    {
        TableTest::SetUp();
        KGeom::StaticClass();
        KTexture::StaticClass();
        FinishClassRegistry();
    }
};
