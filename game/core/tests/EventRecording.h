#pragma once
// What the game engine raises, as the interface delivers it: a listener
// frame hears every client game event and all input-method text, keeps the
// game events in FiredGameEvents() and writes "FireGameEvent <id>" and
// "FireImeEvent <kind> <text>" into the seam call record, so that tests see
// them in order with the other calls.

#include "FrameEvents.h"
#include "GameSeams.h"
#include "InterfaceLoader.h"
#include "KGUIFrame.h"

#include <string>
#include <utility>
#include <vector>

// Writes "LoadInterfaceFile <path> <add-on>" and "UnloadInterface" into the
// seam call record and has the listener register again after an unload.
class RecordingLoadWatcher : public InterfaceLoadWatcher {
public:
    void Loading(const char* path, bool addOn) override { RecordSeamCall("LoadInterfaceFile %s %d", path, int(addOn)); }
    void Unloaded() override;
};

struct FiredGameEvent {
    int32_t id { 0 };
    // Text arguments have their pointer cleared; their bytes are in texts.
    std::vector<EventArg> args;
    std::vector<std::string> texts;
};

class RecordingListenerFrame : public KGUIFrame {
public:
    static std::vector<FiredGameEvent>& Events()
    {
        static std::vector<FiredGameEvent> events;
        return events;
    }

    void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count) override
    {
        if (event == FE_OnGameEvent) {
            FiredGameEvent fired { parameter, {}, {} };
            for (int32_t i = 0; i < count; ++i) {
                EventArg arg = args[i];
                fired.texts.emplace_back(arg.type == EventArg::String ? arg.value.s : "");
                if (arg.type == EventArg::String)
                    arg.value.s = nullptr;
                fired.args.push_back(arg);
            }
            Events().push_back(fired);
            RecordSeamCall("FireGameEvent %d", parameter);
        } else if (event == FE_OnIME) {
            RecordSeamCall("FireImeEvent %d %s", parameter, count > 0 ? args[0].value.s : "");
        }
    }

    // Registered again whenever an interface unload emptied the lists.
    static void Install()
    {
        static RecordingLoadWatcher watcher;
        InstallInterfaceLoadWatcher(&watcher);
        static RecordingListenerFrame listener;
        if (KeyEventListeners.Contains(&listener))
            return;
        for (int32_t id = 0; id < CLGE_Max; ++id)
            RegisterGameEventListener(&listener, id);
        RegisterKeyListener(&listener);
    }
};

// A frame of the interface that writes every frame event it gets into the
// seam call record as "<frame name> <FE_ name> <parameter>".
class RecordingInputFrame : public KGUIFrame {
public:
    void FireEvent(int32_t event, int32_t parameter, const EventArg* args, int32_t count) override
    {
        RecordSeamCall("%s %s %d", frameName.Text(), FE_Names.Name(event), parameter);
    }
};

inline void RecordingLoadWatcher::Unloaded()
{
    RecordSeamCall("UnloadInterface");
    RecordingListenerFrame::Install();
}

// Listening starts at the first call.
inline std::vector<FiredGameEvent>& FiredGameEvents()
{
    RecordingListenerFrame::Install();
    return RecordingListenerFrame::Events();
}

// The fired game events that keep answers true for, each with its integer
// arguments, in order.
using IntEventList = std::vector<std::pair<int32_t, std::vector<int32_t>>>;
template <typename Keep>
IntEventList FiredIntEvents(Keep keep)
{
    IntEventList events;
    for (const FiredGameEvent& event : FiredGameEvents()) {
        if (!keep(event.id))
            continue;
        std::vector<int32_t> ints;
        for (const EventArg& arg : event.args)
            ints.push_back(arg.value.i);
        events.emplace_back(event.id, ints);
    }
    return events;
}
