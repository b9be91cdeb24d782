#pragma once
// The editor with its window root on a 1024 x 768 view, the level package
// open, and a journal of the commands run.

#include "EditorTesting.h"
#include "KConfig.h"
#include "KEditUIRoot.h"
#include "KEditWindows.h"
#include "KExecHandler.h"
#include "KPlatform.h"

#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Records every command that reaches it first; the editor's state words go
// on to the controller, the rest are kept here unless passOn lets them go
// on to the engine too.
class CommandJournal : public KExecHandler {
public:
    bool Exec(const char* command) override
    {
        lines.emplace_back(command);
        const std::string word = std::string(command).substr(0, std::string(command).find(' '));
        static const std::set<std::string> editorWords { "select",     "location",  "rotation",      "anti",
                                                         "terrSculpt", "terrPaint", "terrDecoPaint", "terrVertPaint" };
        return !passOn && editorWords.count(word) == 0;
    }
    std::vector<std::string> Take() { return std::exchange(lines, {}); }
    std::vector<std::string> lines;
    bool passOn { false };
};

// A package open in memory for its lifetime, so that no package of its name
// can be made.
struct HeldPackage {
    explicit HeldPackage(const char* name)
        : package(name)
    {
        package.ready = true;
        PackageMap.Set(package.name, &package);
    }
    ~HeldPackage() { PackageMap.Remove(package.name); }
    KPackage package;
};

class EditUIRootTest : public EditorTest {
protected:
    static constexpr int32_t kWidth = 1024;
    static constexpr int32_t kHeight = 768;

    void SetUp() override
    {
        EditorTest::SetUp();
        client->winWidth = kWidth;
        client->winHeight = kHeight;
        StartEditor();
        root = Cast<KEditUIRoot>(editor->uiRoot);
        ASSERT_NE(root, nullptr);
        journal.Take();
        // The level package is open, as a loaded level's is.
        levelPackage.ready = true;
        PackageMap.Set(levelPackage.name, &levelPackage);
    }

    void TearDown() override
    {
        PackageMap.Remove(levelPackage.name);
        FreeConfigCache();
        EditorTest::TearDown();
    }

    void Choose(EditMenuEntry entry)
    {
        KWindowPullDownMenuItem* item = root->menuBar->entries[entry];
        root->MenuCommand(item->menu, item->index);
    }

    // The brush frames that are visible, by their frame numbers.
    std::set<int32_t> VisiblePanels() const
    {
        std::set<int32_t> visible;
        for (EditFrame frame : { EF_Terrain, EF_TerProps, EF_TerSculpt, EF_TextureList, EF_Dec })
            if (root->Frame(frame)->isVisible)
                visible.insert(frame);
        return visible;
    }

    void UseLevelName(const char* name)
    {
        std::ofstream("editor.ini", std::ios::binary) << "[Zenthor]\r\nLevel=" << name << "\r\n";
        LoadMainConfig(folder.Path("editor.ini").c_str());
    }

    CommandJournal journal;
    KEditUIRoot* root { nullptr };
};

// Real package files in the program's package folder, where the package
// lists look; each test's names are its own, and the files go at the end.
class EditPackageFilesTest : public EditUIRootTest {
protected:
    void SetUp() override
    {
        EditUIRootTest::SetUp();
        previousRoot = PkgRootDir;
        PkgRootDir = KString(GetModuleDir()) + "Packages";
    }

    void TearDown() override
    {
        for (const std::string& name : packageFiles) {
            if (KPackage* package = FindPackageByName(name.c_str()))
                ClosePackage(package);
            std::error_code ignored;
            std::filesystem::remove(std::filesystem::path(GetModuleDir()) / "Packages" / name, ignored);
        }
        PkgRootDir = previousRoot;
        EditUIRootTest::TearDown();
    }

    // A name with the prefix that no other test run uses.
    std::string FreshPackageName(const char* prefix)
    {
        const std::string name = prefix + std::to_string(getpid()) + "_" + std::to_string(packageFiles.size());
        packageFiles.push_back(name);
        return name;
    }

    // An empty package file, open.
    KPackage* NewPackageFile(const char* prefix)
    {
        const std::string name = FreshPackageName(prefix);
        KPackage* package = CreatePackage(name.c_str(), "");
        EXPECT_NE(package, nullptr) << name;
        // Its file is first written by its save, as after the editor's "newPkg".
        if (package) {
            EXPECT_TRUE(package->SavePackageFile());
        }
        return package;
    }

    // Saved and closed, so that the next use reads the file.
    static void SaveAndClose(KPackage* package)
    {
        package->SavePackageFile();
        ClosePackage(package);
    }

    KString previousRoot;
    std::vector<std::string> packageFiles;
};
