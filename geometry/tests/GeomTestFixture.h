#pragma once
// A fixture for the geometry readers: the classes registered, the working
// folder moved into a fresh temporary folder (resource paths are relative to
// it), the log open there, and empty missing-file records.

#include "KClass.h"
#include "KEngineClasses.h"
#include "KGeometryClasses.h"
#include "KLog.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KPlatform.h"
#include "KResourceReport.h"
#include "MadeObjects.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class GeomFileTest : public ::testing::Test, protected MadeObjects {
protected:
    void SetUp() override
    {
        InitNames();
        RegisterEngineClasses();
        RegisterGeometryClasses();
        FinishClassRegistry();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        OpenLogFile();
        ClearResourceRecords();
    }

    void TearDown() override
    {
        DeleteMade();
        ClearResourceRecords();
        CloseLogFile();
        std::filesystem::current_path(previous);
        ShutdownNames();
    }

    // An object of class T named "pkg.<name>".
    template <typename T>
    T* Make(const char* name)
    {
        return MadeObjects::Make<T>(name, &package);
    }

    std::string Log() const
    {
        std::ifstream in(folder.Path(std::string(GetModuleBaseName()) + ".ef"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::vector<std::string> MissingPaths() const
    {
        std::vector<std::string> paths;
        for (const KString& path : MissingFileList)
            paths.emplace_back(path.Text());
        return paths;
    }

    TempFolder folder;
    std::filesystem::path previous;
    KPackage package { "pkg" };
};
