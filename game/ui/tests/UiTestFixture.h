#pragma once
// A fixture for the frame tests: an open script state whose errors are raised
// as game events, an engine with a client (its view 800 x 600) and a picture
// counter, and frames made by the test. Every frame function compiled by
// Handle records its name and the values it received into the script table
// Log, frames by their names.

#include "FrameEvents.h"
#include "KClient.h"
#include "KEngine.h"
#include "KGUIFrame.h"
#include "ScriptHost.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenScriptState();
        RaiseScriptErrorsAsGameEvents();
        KString error;
        ASSERT_TRUE(CompileScriptChunk(
            "Log = {} Names = {}\n"
            "function Record(what, ...)\n"
            "  local parts = { what }\n"
            "  for i = 1, select('#', ...) do\n"
            "    local v = select(i, ...)\n"
            "    if type(v) == 'userdata' then v = Names[v] or 'object' end\n"
            "    parts[#parts + 1] = tostring(v)\n"
            "  end\n"
            "  Log[#Log + 1] = table.concat(parts, ' ')\n"
            "end",
            error, nullptr, nullptr))
            << error.Text();
        previousEngine = TheEngine;
        TheEngine = &engine;
        engine.client = &client;
        client.winWidth = 800;
        client.winHeight = 600;
        engine.frameCount = 1;
    }

    void TearDown() override
    {
        EmptyFrameLists();
        ClearInterfacePointers();
        InstallModalShownHook(nullptr);
        UiScale = 1.0f;
        engine.client = nullptr;
        TheEngine = previousEngine;
        SetScriptEventRaiser(nullptr);
        CloseScriptState();
    }

    // A frame of class T named NAME under the parent (at the end of its
    // children), published as the script global NAME.
    template <typename T = KGUIFrame>
    T* MakeFrame(const char* name, KGUIFrame* parent = nullptr)
    {
        frames.push_back(std::make_unique<T>());
        T* frame = static_cast<T*>(frames.back().get());
        frame->frameName = name;
        frame->scale = 1.0f;
        if (parent) {
            frame->parent = parent;
            parent->children.Push(frame);
        }
        SetScriptGlobalObject(name, frame);
        Lua(std::string("Names[") + name + "] = '" + name + "'");
        return frame;
    }

    // A frame as MakeFrame makes it, at (x, y) of w x h pixels.
    KGUIFrame* Place(const char* name, KGUIFrame* parent, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        KGUIFrame* frame = MakeFrame(name, parent);
        frame->x = x;
        frame->y = y;
        frame->pixelWidth = w;
        frame->pixelHeight = h;
        return frame;
    }

    // The frame handles the event with a function "<name><FE_name>" that
    // records itself and its values, then runs the extra script text.
    void Handle(KGUIFrame* frame, int32_t event, const std::string& then = "")
    {
        std::string function = std::string(frame->frameName.Text()) + FE_Names.Name(event);
        frame->eventFunctions[event] = function.c_str();
        KString error;
        ASSERT_TRUE(CompileScriptChunk(("Record('" + function + "', ...) " + then).c_str(), error,
                                       function.c_str(), "..."))
            << error.Text();
    }

    static void Lua(const std::string& chunk)
    {
        KString error;
        ASSERT_TRUE(CompileScriptChunk(chunk.c_str(), error, nullptr, nullptr)) << chunk << ": " << error.Text();
    }

    // The log's lines since the last call.
    static std::vector<std::string> TakeLog()
    {
        std::vector<std::string> lines;
        ScriptPushGlobal("Log");
        for (int i = 1; i <= int(lua_objlen(ScriptState, -1)); ++i) {
            lua_rawgeti(ScriptState, -1, i);
            lines.emplace_back(lua_tostring(ScriptState, -1));
            lua_settop(ScriptState, -2);
        }
        lua_settop(ScriptState, -2);
        Lua("Log = {}");
        return lines;
    }

    // One picture of the per-picture passes.
    void Picture(float dt)
    {
        ++engine.frameCount;
        UpdateAnimatedFrames(dt);
        TickFrames();
    }

    using Lines = std::vector<std::string>;

    KEngine engine;
    KClient client;
    KEngine* previousEngine { nullptr };
    std::vector<std::unique_ptr<KGUIFrame>> frames;
};
