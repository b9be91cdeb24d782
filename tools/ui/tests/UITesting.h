/*
 * Lets UI tests send input to a window tree and read back what its windows received and drew.
 * Input enters through the root's OnMouseMove and OnKey, and the recording windows it reaches
 * write their handler calls to the journal, which Journal() hands over and empties. Drawing goes
 * to a recording interface, from which QuadVertices extracts the vertices. The helpers rely on
 * SetUp having built the engine, client and root; TearDown resets the globals that point at them
 * before deleting them.
 */
#pragma once
// A root window on a client in a temporary current folder, with an engine
// object for the engine time, and a recording window class that logs what
// reaches it into one journal ("<name> <event> <values>"). Every object made
// during a test is deleted again at its end.

#include "KCanvas.h"
#include "KClient.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KFont.h"
#include "KName.h"
#include "KObjectManager.h"
#include "KPropertyTranslations.h"
#include "KTexture.h"
#include "KUIClasses.h"
#include "MadeObjects.h"
#include "KWindowRoot.h"
#include "RecordingRenderDevice.h"
#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string>& WindowJournal()
{
    // All windows share this one vector, so entries of different windows keep their order. It
    // outlives a test, which is why SetUp clears it.
    static std::vector<std::string> journal;
    return journal;
}

inline std::string PointText(KPoint point)
{
    return std::to_string(point.x) + " " + std::to_string(point.y);
}

// Logs every handler; paint entries carry the canvas origin and clip.
class RecordingWindow : public KWindow {
    K_CLASS(RecordingWindow, KWindow)
public:
    // Answers from the flag whatever the point, and leaves no journal entry.
    bool IsMouseTransparent(KPoint point) override { return transparent; }
    void BeforePaint(KCanvas* canvas, KPoint point) override { Note("before", point); }
    void Paint(KCanvas* canvas, KPoint point) override
    {
        // An entry reads like "w paint 5 6 at 10 20 clip 0 0 640 480": point, origin, then the
        // clip's left, top, right and bottom.
        const KClipRecord& clip = canvas->GetClip();
        Note("paint", point,
             " at " + std::to_string(clip.originX) + " " + std::to_string(clip.originY) + " clip "
                 + std::to_string(clip.clipLeft) + " " + std::to_string(clip.clipTop) + " "
                 + std::to_string(clip.clipRight) + " " + std::to_string(clip.clipBottom));
    }
    void AfterPaint(KCanvas* canvas, KPoint point) override { Note("after", point); }
    // The comma operator logs first and then returns KWindow's answer, so whatever the base
    // handler causes to be logged comes after this entry.
    bool LMouseDown(KPoint point) override { return Note("ldown", point), KWindow::LMouseDown(point); }
    bool LMouseUp(KPoint point) override { return Note("lup", point), KWindow::LMouseUp(point); }
    bool RMouseDown(KPoint point) override { return Note("rdown", point), KWindow::RMouseDown(point); }
    bool RMouseUp(KPoint point) override { return Note("rup", point), KWindow::RMouseUp(point); }
    void MouseMove(KPoint point) override { Note("move", point); }
    void MouseEnter() override { Note("enter"); }
    void MouseLeave() override
    {
        Note("leave");
        KWindow::MouseLeave();
    }
    // Returns true without calling KWindow, as the other click and key handlers below do.
    bool Click(KPoint point) override { return Note("click", point), true; }
    bool RClick(KPoint point) override { return Note("rclick", point), true; }
    bool DoubleClick(KPoint point) override { return Note("dclick", point), true; }
    bool RDoubleClick(KPoint point) override { return Note("rdclick", point), true; }
    bool KeyDown(int32_t key, KPoint point) override { return Note("keydown", point, Key(key)), true; }
    bool KeyUp(int32_t key, KPoint point) override { return Note("keyup", point, Key(key)), true; }
    bool KeyType(int32_t key, KPoint point) override { return Note("type", point, Key(key)), true; }
    void KeyFocusEnter() override { Note("focusenter"); }
    void KeyFocusExit() override { Note("focusexit"); }
    void Resized() override { Note("resized"); }
    void ResolutionChanged(int32_t width, int32_t height) override
    {
        Note("resolution", { width, height });
        KWindow::ResolutionChanged(width, height);
    }
    void FocusOtherWindow(KWindow* window) override { Note("lostfocus"); }
    void Tick(float dt) override { Note("tick"); }
    void WindowShown() override
    {
        Note("shown");
        KWindow::WindowShown();
    }
    void WindowHidden() override
    {
        Note("hidden");
        KWindow::WindowHidden();
    }

    // Set only after CreateWindow returns, so an entry made during creation starts with a space
    // instead of a name.
    std::string label;
    bool transparent { false };

private:
    static std::string Key(int32_t key) { return " key " + std::to_string(key); }
    void Note(const char* event, KPoint point, const std::string& rest = "")
    {
        WindowJournal().push_back(label + " " + event + " " + PointText(point) + rest);
    }
    void Note(const char* event) { WindowJournal().push_back(label + " " + event); }
};

// The live objects of the class or of a class derived from it.
inline int32_t CountObjectsOf(KClass& cls)
{
    int32_t count = 0;
    // Walks the whole ObjectMap, so objects from before the test count too; compare counts from
    // before and after a step.
    for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next())
        count += (*it.Value())->IsA(&cls) ? 1 : 0;
    return count;
}

class UITest : public ::testing::Test {
protected:
    static constexpr int32_t kViewWidth = 640;
    static constexpr int32_t kViewHeight = 480;

    void SetUp() override
    {
        // Read before the switch to the temporary folder, so that TearDown can go back. Names and
        // classes are then set up ahead of the first CreateObject.
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        InitNames();
        RegisterEngineClasses();
        RegisterUIClasses();
        RecordingWindow::StaticClass();
        FinishClassRegistry();
        // Noted before the engine, client and root are made, so these three are among the objects
        // DeleteNew removes.
        objects.Note();
        savedEngine = TheEngine;
        engine = Cast<KEngine>(CreateObject(&KEngine::StaticClass(), nullptr, nullptr, nullptr));
        TheEngine = engine;
        // A start other than 0 lets a test tell a stored time from a field still at zero.
        engine->time = 100.0f;
        client = Cast<KClient>(CreateObject(&KClient::StaticClass(), nullptr, nullptr, nullptr));
        client->winWidth = kViewWidth;
        client->winHeight = kViewHeight;
        engine->client = client;
        root = Cast<KWindowRoot>(CreateObject(&KWindowRoot::StaticClass(), nullptr, nullptr, nullptr));
        root->SetClient(client);
        client->interactions.Push(root);
        root->region = { 0, 0, kViewWidth, kViewHeight };
        WindowJournal().clear();
    }

    void TearDown() override
    {
        // The font entries point at textures that DeleteNew removes, so they go first.
        client->ftFonts.Destroy();
        // Exit needs the root alive, so it comes before DeleteNew. Clearing CurrentRoot and
        // restoring TheEngine also come earlier, so neither global is left pointing at a deleted
        // object.
        if (CurrentRoot == root)
            root->Exit();
        CurrentRoot = nullptr;
        ClearPropertyTranslations();
        TheEngine = savedEngine;
        objects.DeleteNew();
        ShutdownNames();
        // The folder member is destroyed with the fixture, after TearDown; by then the process has
        // left that folder.
        std::filesystem::current_path(previousFolder);
    }

    // A recording window created on the parent (the root by default) and
    // shown on top.
    RecordingWindow* Window(const char* label, KRegion rect, KWindow* parent = nullptr)
    {
        KWindow* made = (parent ? parent : root)->CreateWindow(&RecordingWindow::StaticClass(), rect, nullptr);
        auto* window = Cast<RecordingWindow>(made);
        window->label = label;
        return window;
    }

    // A hidden recording window whose parent is set, for showing by hand.
    RecordingWindow* HiddenWindow(const char* label, KWindow* parent, bool alwaysOnTop = false)
    {
        // The window is created shown and then hidden; entries this causes stay in the journal
        // until Journal() is called. The on-top flag is set last, so it plays no part in the
        // placement at creation.
        RecordingWindow* window = Window(label, { 0, 0, 10, 10 }, parent);
        parent->HideChildWindow(window);
        window->isAlwaysOnTop = alwaysOnTop;
        return window;
    }

    // The labels of the visible children, bottom to top.
    static std::string Order(const KWindow* parent)
    {
        std::string order;
        for (const KWindow* child = parent->firstChild; child; child = child->nextSibling) {
            // A child of another class appears as "?", so "a ? b" still shows its place; no
            // children give an empty string.
            auto* recording = Cast<RecordingWindow>(const_cast<KWindow*>(child));
            order += (order.empty() ? "" : " ") + (recording ? recording->label : std::string("?"));
        }
        return order;
    }

    // The journal since the last call, then emptied.
    static std::vector<std::string> Journal()
    {
        std::vector<std::string> entries;
        entries.swap(WindowJournal());
        return entries;
    }

    void MoveMouse(int32_t x, int32_t y)
    {
        // The client gets the position first. The move itself is reported with zeros, so the new
        // place can only come from the client.
        client->SetCursorPos(x, y);
        root->OnMouseMove(0, 0);
    }

    // The left button pressed at a root point, released, or both.
    void PressAt(int32_t x, int32_t y)
    {
        MoveMouse(x, y);
        root->OnKey(IK_LeftMouse, kKeyPress);
    }
    void ReleaseLeft() { root->OnKey(IK_LeftMouse, kKeyRelease); }
    void ClickAt(int32_t x, int32_t y)
    {
        PressAt(x, y);
        ReleaseLeft();
    }

    // Font entries FS_Big, FS_Medium and FS_Small of 12, 14 and 16 pixels,
    // with a glyph for every printable single-byte character.
    void AddFonts()
    {
        for (int32_t height : { 12, 14, 16 }) {
            // Inserting at Count() appends, so the 12 pixel font gets index 0 in an empty array. A
            // second call adds three more entries and replaces none.
            KFTFont* font = client->ftFonts.InsertOne(client->ftFonts.Count());
            font->height = height;
            font->texture = Cast<KTexture>(CreateObject(&KTexture::StaticClass(), nullptr, nullptr, nullptr));
            for (int32_t c = 0x20; c < 0x7F; ++c) {
                KChar_Image glyph {};
                glyph.height = height;
                glyph.width = 8;
                // Advance and width differ so that measuring by the wrong one shows: three
                // characters advance 30 pixels, while their widths add up to 24.
                glyph.advance = 10;
                glyph.uRight = 1;
                glyph.vBottom = 1;
                font->byteMap.Set(uint8_t(c), glyph);
            }
        }
    }

    // The vertices of every quad batch drawn, in order.
    std::vector<KScreenVertex> QuadVertices() const
    {
        std::vector<KScreenVertex> vertices;
        for (const RecordedCall& call : draw.Calls()) {
            // The 16 characters compared include the trailing space, so a call whose name merely
            // begins with DrawScreenQuads does not match.
            if (std::strncmp(call.text.Text(), "DrawScreenQuads ", 16) != 0)
                continue;
            // The recorded vertices are raw bytes, so the byte count is divided by the vertex size
            // and the bytes are copied into real vertices.
            const size_t count = size_t(call.vertices.Count()) / sizeof(KScreenVertex);
            const size_t first = vertices.size();
            vertices.resize(first + count);
            std::memcpy(vertices.data() + first, call.vertices.Data(), count * sizeof(KScreenVertex));
        }
        return vertices;
    }

    // A frame drawn on a canvas of its own.
    void DrawFrame()
    {
        KCanvas canvas(draw, *client);
        root->Draw(&canvas);
    }

    TempFolder folder;
    std::filesystem::path previousFolder;
    ObjectsSince objects;
    KEngine* savedEngine { nullptr };
    // These pointers do not own their objects: DeleteNew removes them in TearDown, and the
    // pointers are not reset.
    KEngine* engine { nullptr };
    KClient* client { nullptr };
    KWindowRoot* root { nullptr };
    RecordingDrawInterface draw;
};
