/*
 * Lets a test feed input to a client and compare, as plain text, who received it and in what
 * order. AddInteraction and UseController attach consumers to the client and the engine, and each
 * event they get becomes one line in ConsumerJournal. The take flags of an interaction decide
 * whether it claims an event, which lets a test follow how events are passed on. SetUp must finish
 * the class registry before it makes the engine and client, and TearDown undoes its steps.
 */
#pragma once
// A client in a temporary current folder, with the engine object, the
// recording render device and small recording consumers: an interaction
// and a controller that log what reaches them into one shared journal.
// Every object made during a test is deleted again at its end.

#include "KClient.h"
#include "KController.h"
#include "KEngine.h"
#include "KEngineClasses.h"
#include "KInteraction.h"
#include "KName.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KString.h"
#include "MadeObjects.h"
#include "RecordingRenderDevice.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// What the recording consumers saw, in order.
inline std::vector<std::string>& ConsumerJournal()
{
    // One journal serves all consumers, so their relative order shows. It outlives a single test,
    // which is why SetUp empties it.
    static std::vector<std::string> journal;
    return journal;
}

// Logs every event as "<name> <event> <values>" and takes the kinds of
// event it is told to.
class RecordingInteraction : public KInteraction {
    K_CLASS(RecordingInteraction, KInteraction)
public:
    // Movement is cut to whole numbers in the journal: 2.9 is logged as 2 and -0.5 as 0.
    bool OnMouseMove(float dx, float dy) override { return Note("move", int32_t(dx), int32_t(dy), takeMoves); }
    bool OnKey(int32_t key, int32_t action) override
    {
        // Action 1 is a press; all other actions are answered with takeReleases.
        return Note("key", key, action, action == 1 ? takePresses : takeReleases);
    }
    bool OnKeyHeld(int32_t key, float dt) override { return Note("held", key, 0, takeHeld); }
    bool OnChar(int32_t code, const char* text) override { return Note("char", code, 0, false); }
    bool OnImeText(int32_t event, KString text) override
    {
        // Writes to the by-value parameter. The journal line holds the event number and not the
        // text.
        text = "changed by the interaction";
        return Note("ime", event, 0, false);
    }
    void Draw(KCanvas* canvas) override { Note("draw", 0, 0, false); }
    void Tick(float dt) override { Note("tick", 0, 0, false); }
    void Exit() override { Note("exit", 0, 0, false); }

    std::string label;
    // All four flags start out false, so a new interaction logs events without claiming them.
    // Characters and IME text have no flag and are never claimed.
    bool takePresses { false };
    bool takeReleases { false };
    bool takeMoves { false };
    bool takeHeld { false };

private:
    bool Note(const char* event, int32_t first, int32_t second, bool taken)
    {
        // With the label "a", pressing key 65 gives "a key 65 1". Events without values still log
        // two zeros, as in "a draw 0 0".
        ConsumerJournal().push_back(label + " " + event + " " + std::to_string(first) + " " + std::to_string(second));
        return taken;
    }
};

class RecordingController : public KController {
    K_CLASS(RecordingController, KController)
public:
    void Tick(float dt) override { Note("tick", 0, 0); }
    void Draw(KCanvas* canvas) override { Note("draw", 0, 0); }
    void OnForward(int32_t first, int32_t second) override { Note("forward", first, second); }
    void OnMouseMove(float dx, float dy) override { Note("move", int32_t(dx), int32_t(dy)); }
    void OnKey(int32_t key, int32_t action) override { Note("key", key, action); }
    void OnKeyHeld(int32_t key, float dt) override { Note("held", key, 0); }
    void OnChar(int32_t code, const char* text) override { Note("char", code, 0); }
    void OnImeText(int32_t event, KString text) override { Note("ime", event, 0); }

private:
    void Note(const char* event, int32_t first, int32_t second)
    {
        // The fixed word "controller" stands where an interaction has its label, so give no
        // interaction that label.
        ConsumerJournal().push_back(std::string("controller ") + event + " " + std::to_string(first) + " "
                                    + std::to_string(second));
    }
};

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Remembered before the switch, so that TearDown can leave the temporary folder before the
        // folder member is destroyed. Some systems refuse to remove a current folder.
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
        InitNames();
        RegisterEngineClasses();
        // Calling StaticClass brings these classes in before FinishClassRegistry;
        // RegisterTestClasses is the last chance for a test file to add its own.
        RecordingRenderDevice::StaticClass();
        RecordingInteraction::StaticClass();
        RecordingController::StaticClass();
        RegisterTestClasses();
        FinishClassRegistry();
        // Noted after the registry is complete and before the engine and client are made, so
        // DeleteNew removes those two along with whatever the test makes.
        objects.Note();
        savedEngine = TheEngine;
        engine = Cast<KEngine>(CreateObject(&KEngine::StaticClass(), nullptr, nullptr, nullptr));
        TheEngine = engine;
        client = Cast<KClient>(CreateObject(&KClient::StaticClass(), "KCLIENT", nullptr, nullptr));
        engine->client = client;
        ConsumerJournal().clear();
    }

    void TearDown() override
    {
        // The global is put back before its test engine is deleted.
        TheEngine = savedEngine;
        objects.DeleteNew();
        ShutdownNames();
        std::filesystem::current_path(previousFolder);
    }

    // Classes a test file adds before the registry is completed.
    virtual void RegisterTestClasses() { }

    template <typename T>
    T* Make(const char* name = nullptr)
    {
        return Cast<T>(CreateObject(&T::StaticClass(), name, nullptr, nullptr));
    }

    RecordingInteraction* AddInteraction(const char* label)
    {
        RecordingInteraction* interaction = Make<RecordingInteraction>();
        interaction->label = label;
        // The interaction gets its label and client before it enters the list, so it is complete
        // when the client first reaches it.
        interaction->SetClient(client);
        client->interactions.Push(interaction);
        return interaction;
    }

    RecordingController* UseController()
    {
        RecordingController* controller = Make<RecordingController>();
        // A second call replaces the controller without deleting the first, which stays until
        // TearDown.
        engine->controller = controller;
        return controller;
    }

    TempFolder folder;
    std::filesystem::path previousFolder;
    ObjectsSince objects;
    KEngine* savedEngine { nullptr };
    KEngine* engine { nullptr };
    KClient* client { nullptr };
};
