#pragma once
// The frame fixture with the object system (frames are made by class name),
// a temporary working folder for layout files and the script archive empty
// and off unless a test turns it on. Each test ends with an unload.

#include "FrameClasses.h"
#include "InterfaceLoader.h"
#include "InterfaceUpdate.h"
#include "KClass.h"
#include "KName.h"
#include "ScriptArchive.h"
#include "TempFolder.h"
#include "UiTestFixture.h"

#include <filesystem>
#include <string>

class LoaderTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        InitNames();
        RegisterUiClasses();
        FinishClassRegistry();
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        InterfaceFromArchive = false;
        ShowFrameCursors = false;
    }
    void TearDown() override
    {
        UnloadInterface();
        FreeFrameMap();
        ScriptArchive.Empty();
        InterfaceFromArchive = true;
        InstallInterfaceHost(nullptr);
        std::filesystem::current_path(previousFolder);
        ShutdownNames();
        UiTest::TearDown();
    }

    // An interface list of the layout files.
    void WriteList(const std::string& name, const std::string& body) const { folder.Write(name, body); }

    static void AddArchived(const char* name, const std::string& bytes, int32_t length)
    {
        ScriptArchiveEntry& entry = *ScriptArchive.Push(ScriptArchiveEntry {});
        entry.name = name;
        entry.length = length;
        for (char c : bytes)
            entry.bytes.Push(uint8_t(c));
        entry.bytes.Push(0);
    }

    TempFolder folder;
    std::filesystem::path previousFolder;
};

// The current client state is the play state.
class PlayStateHost : public InterfaceHost {
public:
    bool InPlayState() const override { return true; }
};
