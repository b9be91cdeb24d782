#pragma once
// A game folder for launcher tests: a temporary folder made the current
// one, the program pretending to lie in it as "Wendrel.exe", placeholder
// PNG resources of the launcher's sizes under "res/", a fresh dialog model
// and no launcher context left over.

#include "LauncherContext.h"
#include "PlatClock.h"
#include "PlatCodePage.h"
#include "PlatDialogModel.h"
#include "PlatFiles.h"
#include "PlatImage.h"
#include "PlatProcess.h"
#include "PlatRegistry.h"
#include "PlatStart.h"
#include "PngBytes.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

class LauncherTestFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
        m_program = m_folder.Path("Wendrel.exe");
        plat::SetModuleFileName(m_program.c_str());
        plat::SetResourceFolder(m_folder.Path("res").c_str());
        plat::TheDialogModel().Reset();
        plat::InstallShell(nullptr);
        // Nothing reaches the machine's registry, starts a program or sleeps.
        auto registry = std::make_unique<plat::FileRegistry>(m_folder.Path("registry"));
        m_registry = registry.get();
        plat::InstallRegistry(std::move(registry));
        auto starts = std::make_unique<plat::RecordingStarts>();
        m_starts = starts.get();
        plat::InstallStarts(std::move(starts));
        auto clock = std::make_unique<plat::FakeClock>();
        m_clock = clock.get();
        plat::InstallClock(std::move(clock));
        WritePng(150, 320, 240);  // message window
        WritePng(151, 72, 24);    // its OK button
        WritePng(192, 15, 15);    // delete mark
    }
    void TearDown() override
    {
        EXPECT_TRUE(plat::TheDialogModel().Failures().empty())
            << plat::TheDialogModel().Failures().front();
        plat::TheDialogModel().Reset();
        plat::SetModuleFileName(nullptr);
        plat::SetResourceFolder("");
        plat::InstallShell(nullptr);
        plat::InstallRegistry(nullptr);
        plat::InstallStarts(nullptr);
        plat::InstallClock(nullptr);
        std::filesystem::current_path(m_previous);
    }

    void WritePng(int32_t id, int32_t width, int32_t height)
    {
        m_folder.Write("res/PNG/" + std::to_string(id) + ".png", MakePng(width, height));
    }
    // The two settings files with test settings and messages "message <n>".
    void WriteSettings(const std::string& isTest = "1", const std::string& build = "1041")
    {
        std::string messages = "[local_setting]\r\nlocal_str=zh\r\nsaveAccount=1\r\nisTest=" + isTest + "\r\n[zh]\r\n";
        for (int n = 0; n < 45; ++n)
            messages += std::to_string(1001 + n) + "=message " + std::to_string(n) + "\r\n";
        m_folder.Write("tllocalstr.ini", messages);
        m_folder.Write("tlversion.vsn", "[VERSION]\r\nbuild=" + build + "\r\nver=1.0." + build + "\r\n");
    }
    std::string Folder() const { return m_folder.Path() + "/"; }
    plat::HeadlessShell& Shell() { return static_cast<plat::HeadlessShell&>(plat::Shell()); }

    TempFolder m_folder;
    std::filesystem::path m_previous;
    std::string m_program;
    plat::FileRegistry* m_registry { nullptr };
    plat::RecordingStarts* m_starts { nullptr };
    plat::FakeClock* m_clock { nullptr };
};
