#pragma once
// The Frame script tests' fixture: the harness with the frame rows, an
// engine with a client of 1024 x 768, frames made by the test (in FrameMap
// and published as script globals) and textures findable by path.

#include "FrameClasses.h"
#include "FrameEvents.h"
#include "FrameScriptApi.h"
#include "InGameState.h"
#include "InterfaceLoader.h"
#include "InterfaceUpdate.h"
#include "KClient.h"
#include "KEngine.h"
#include "KFont.h"
#include "KObjectManager.h"
#include "KTexture.h"
#include "ScriptCases.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class FrameScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousEngine = TheEngine;
        TheEngine = &engine;
        engine.client = &client;
        client.winWidth = 1024;
        client.winHeight = 768;
        engine.frameCount = 1;
        UiScale = 1.0f;
        Lua("Seen = ''");
    }

    void TearDown() override
    {
        EmptyFrameLists();
        ClearInterfacePointers();
        FreeFrameMap();
        GlobalCursor = {};
        ShowFrameCursors = false;
        UiScale = 1.0f;
        GetInGameState().camera.dragging = 0;
        for (const auto& texture : textures)
            ObjectMap.Remove(texture->name);
        client.ftFonts.Destroy();
        engine.client = nullptr;
        TheEngine = previousEngine;
    }

    // A frame of class T under the parent (at the end of its children), in
    // FrameMap and published as a script global.
    template <typename T = KGUIFrame>
    T* Make(const char* name, KGUIFrame* parent = nullptr)
    {
        frames.push_back(std::make_unique<T>());
        T* frame = static_cast<T*>(frames.back().get());
        frame->frameName = name;
        frame->scale = 1.0f;
        if (parent) {
            frame->parent = parent;
            parent->children.Push(frame);
        }
        FrameMap.AddGrow(KString(name)) = frame;
        SetScriptGlobalObject(name, frame);
        return frame;
    }

    // Font 0: height 12, 6 pixels for every printable byte.
    void AddFixedFont()
    {
        KFTFont* font = client.ftFonts.InsertOne(0);
        font->height = 12;
        for (int32_t c = 0x20; c < 0x7F; ++c) {
            KChar_Image glyph {};
            glyph.advance = 6;
            font->byteMap.Set(uint8_t(c), glyph);
        }
    }

    // A texture findable by its full name.
    KTexture* Texture(const char* fullName, int32_t width, int32_t height)
    {
        textures.push_back(std::make_unique<KTexture>());
        KTexture* texture = textures.back().get();
        texture->name = fullName;
        texture->uSize = width;
        texture->vSize = height;
        ObjectMap.Set(fullName, texture);
        return texture;
    }

    // The frame's function for the event appends "<frame> <event>;" to Seen.
    void Watch(KGUIFrame* frame, int32_t event)
    {
        const std::string function = std::string(frame->frameName.Text()) + FE_Names.Name(event);
        frame->eventFunctions[event] = function.c_str();
        Lua("function " + function + "() Seen = Seen .. '" + frame->frameName.Text() + " " + FE_Names.Name(event) +
            ";' end");
    }

    void Lua(const std::string& chunk) { ASSERT_EQ(h.lua(chunk), Results {}) << chunk; }
    Results Run(const std::string& chunk) { return h.lua(chunk); }
    std::string Seen()
    {
        const Results seen = h.lua("return Seen");
        Lua("Seen = ''");
        // Shown quoted.
        return seen.empty() || seen[0].size() < 2 ? "" : seen[0].substr(1, seen[0].size() - 2);
    }

    // One picture of the per-picture passes.
    void Picture(float dt)
    {
        ++engine.frameCount;
        UpdateAnimatedFrames(dt);
    }

    ScriptHarness h { FrameTreeScriptRows(), FrameGeometryScriptRows(), FrameLooksScriptRows(),
                      TTextFrameScriptRows(), EditBoxScriptRows() };
    KEngine engine;
    KClient client;
    KEngine* previousEngine { nullptr };
    std::vector<std::unique_ptr<KTexture>> textures;
    std::vector<std::unique_ptr<KGUIFrame>> frames;
};

