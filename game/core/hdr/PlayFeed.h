#pragma once
// An automated player for unattended runs ("-play=<file>"): a feed of
// lines run one step a frame beside the game. Keys, characters and clicks
// go through the main window's message procedure, as a player's input
// does; any other line is a console command.
//
//   state <n>            hold until the client state index is n
//   unit <id>            hold until the client knows the unit of that id
//   offline              hold until the game server's connection is closed
//   loaded               hold until the background loads queued so far are done
//   loading <percent>    hold until a blocking load (the tables behind the
//                        login's screen, the world's loading screen) shows a
//                        picture at that progress or beyond; a console
//                        command that follows ("shot") runs there, within
//                        the load
//   until <expression>   hold until the interface's Lua expression is true
//   frames <n>           hold n frames
//   wait <seconds>       hold that long on the wall clock, game time keeping
//                        pace with it (for recordings of what plays)
//   key <name>           press and release a key
//   hold <name> <n>      key down for n frames, then up
//   down <name>          key down, until an "up" of it (keys held together: Control, then Z)
//   up <name>            key up
//   move <x> <y>         the cursor to that view position
//   type <text>          the text's bytes as character messages
//   click <x> <y>        left button down and up at that view position
//   timeout <seconds>    bound of every later "state" (30 unless set)
//   pace <seconds>       game time of each later frame (1/30 unless set;
//                        above 0, at most 1), for long runs in few frames
//   <anything else>      a console command ("shot", "quit", ...)
//
// The mouse buttons are the keys "LeftButton" and "RightButton": their
// presses and releases are the button messages, at the cursor's place.
//
// Game time stands still while a wait holds, so that what the feed sees
// after it does not hang on how long the machine took to get there.
//
// Blank lines and lines starting with '#' are skipped. A "state" that
// or "unit" that does not come within its bound fails the feed: an error line goes to the
// log and the program is asked to quit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The system's virtual-key code of a key name ("Enter", "W", "F1", "Up");
// nullopt for a name it does not know.
std::optional<uint32_t> KeyNameToCode(const std::string& name);

class PlayFeed {
public:
    struct Step {
        enum Kind { State, Unit, Offline, Loaded, Loading, Until, Frames, Key, Hold, Down, Up, Move, Type, Click, Timeout, Command, Wait, Pace };
        Kind kind { Command };
        int32_t line { 0 };
        int32_t a { 0 };  // a wait's milliseconds, a pace's microseconds
        int32_t b { 0 };
        std::string text;
    };

    // The steps of a feed text; an unreadable line sets error (naming the
    // line) and gives nothing.
    static std::optional<PlayFeed> Parse(const std::string& text, std::string& error);

    // Runs what the feed does after one frame; keeps to one input step a
    // frame, so that the game sees every press in a frame of its own.
    void AfterFrame();
    // A blocking load showed a picture at that progress (0 to 1).
    void AtLoadingShown(float progress);
    bool Finished() const { return m_next >= m_steps.size() && m_heldFrames == 0 && m_clickPhase == ClickNone; }
    bool Failed() const { return m_failed; }
    const std::vector<Step>& Steps() const { return m_steps; }

    // Seams: the client state index (-1 when none), the wall clock in
    // seconds, a window message for the main window, a console command and
    // the quit request. Set to the engine's by default.
    int32_t (*currentState)() { nullptr };
    bool (*unitKnown)(uint32_t id) { nullptr };
    bool (*connected)() { nullptr };
    bool (*loadsDone)() { nullptr };
    // The expression's truth; false with error set when it cannot be run.
    bool (*expressionHolds)(const std::string& expression, std::string& error) { nullptr };
    double (*now)() { nullptr };
    void (*post)(uint32_t message, uintptr_t wParam, intptr_t lParam) { nullptr };
    void (*moveCursor)(int32_t x, int32_t y) { nullptr };
    void (*command)(const char* line) { nullptr };
    void (*quit)() { nullptr };
    // The length in game time of the frames to come.
    void (*setFrameTime)(float seconds) { nullptr };

    // A frame's game time while the feed runs, and while a wait holds.
    static constexpr float kFrameTime = 1.0f / 30.0f;
    static constexpr float kHeldFrameTime = 1e-6f;

private:
    explicit PlayFeed(std::vector<Step> steps);
    void Fail(const Step& step, const std::string& why);
    // A key's or a mouse button's press or release.
    void PostKey(uint32_t code, bool down);
    // Holds game time while a wait runs.
    void Hold(bool waiting);

    std::vector<Step> m_steps;
    size_t m_next { 0 };
    int32_t m_waitFrames { 0 };
    // A held key, released when its frames are over.
    uint32_t m_heldKey { 0 };
    int32_t m_heldFrames { 0 };
    // A click moves the cursor, presses and releases, a frame each.
    enum ClickPhase { ClickNone, ClickPress, ClickRelease } m_clickPhase { ClickNone };
    // When the current wait began; -1 while none runs.
    double m_waitSince { -1 };
    double m_stateBound { 30 };
    float m_frameTime { kFrameTime };
    bool m_failed { false };
    bool m_holding { false };
};

// The feed of the program's "-play=<file>" option, run after every frame
// of the main loop; false (with a message on standard error) when the file
// cannot be read or parsed.
bool StartPlayFeed(const char* path);
// True when a started feed failed; the program then ends with code 3.
bool PlayFeedFailed();
