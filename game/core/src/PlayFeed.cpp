/*
 * Plays a text script of steps into the running client: key and mouse input, console commands, and
 * waits for conditions. StartPlayFeed parses the whole text before it installs two hooks;
 * AfterFrame then advances the steps once a frame, and AtLoadingShown does so while a load blocks
 * the main loop. Both move the same position, m_next. While a condition is awaited the frame time
 * is switched to a held value, and the next acting step switches it back. The first failure ends
 * the feed and asks the engine to quit.
 */
#include "PlayFeed.h"

#include "ClientState.h"
#include "KEngine.h"
#include "KGameEngine.h"
#include "KExecHandler.h"
#include "KLog.h"
#include "KPlatform.h"
#include "KWinClient.h"
#include "KWorker.h"
#include "ScriptHost.h"

#include "PlatWindowSystem.h"

#include <chrono>
#include <cmath>
#include <lua.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Pairs a name used in feeds with its Windows virtual-key code.
struct NamedKey {
    const char* name;
    uint32_t code;
};

// Names match by exact case. Letters, digits and F1 to F12 are absent because KeyNameToCode works
// them out.
constexpr NamedKey kNamedKeys[] = {
    { "Back", 0x08 },  { "Tab", 0x09 },    { "Enter", 0x0D },  { "Shift", 0x10 }, { "Control", 0x11 },
    { "Alt", 0x12 },   { "Escape", 0x1B }, { "Space", 0x20 },  { "PageUp", 0x21 }, { "PageDown", 0x22 },
    { "End", 0x23 },   { "Home", 0x24 },   { "Left", 0x25 },   { "Up", 0x26 },     { "Right", 0x27 },
    { "Down", 0x28 },  { "Insert", 0x2D }, { "Delete", 0x2E }, { "Grave", 0xC0 },
    // The system's codes of the mouse buttons; posted as button messages.
    { "LeftButton", 0x01 }, { "RightButton", 0x02 },
};

// Accepts a word only if all of it is a decimal number that fits 32 bits, so "12x" fails. The
// value is left alone on failure. The empty word needs its own test, since strtol would read it as
// a complete 0.
bool ParseNumber(const std::string& word, int32_t& value)
{
    if (word.empty())
        return false;
    char* end = nullptr;
    long number = strtol(word.c_str(), &end, 10);
    if (*end != 0 || number < INT32_MIN || number > INT32_MAX)
        return false;
    value = int32_t(number);
    return true;
}

// The rest of the line after its first word, leading blanks dropped.
std::string RestAfterWord(const std::string& line)
{
    size_t blank = line.find_first_of(" \t");
    if (blank == std::string::npos)
        return "";
    // Trailing blanks are kept: "type  a b " gives "a b " with its last blank.
    size_t start = line.find_first_not_of(" \t", blank);
    return start == std::string::npos ? "" : line.substr(start);
}

// Finds the state's index by comparing pointers. The -1 for no state can't satisfy a state step,
// because Parse accepts only numbers from 0 up.
int32_t EngineClientState()
{
    ClientState* current = GetCurrentClientState();
    for (int32_t index = 0; current && index <= CS_ActorEditor; ++index) {
        if (GetClientStateAt(index) == current)
            return index;
    }
    return -1;
}

bool EngineKnowsUnit(uint32_t id)
{
    KGameEngine* engine = GetGameEngine();
    return engine && engine->FindUnit(id);
}

// Every state but TCP_Closed counts as connected, so an offline step also waits out a connection
// still being made. Without an engine the step passes at once.
bool EngineConnected()
{
    KGameEngine* engine = GetGameEngine();
    return engine && engine->connection.GetState() != TCP_Closed;
}

// Evaluates the text as a Lua expression in the interface's own state. A filled error means it
// could not run; a plain false leaves error empty, and AfterFrame relies on that difference.
bool InterfaceExpressionHolds(const std::string& expression, std::string& error)
{
    if (!ScriptState) {
        error = "no interface runs";
        return false;
    }
    lua_State* state = ScriptState;
    const int top = lua_gettop(state);
    const std::string chunk = "return " + expression;
    bool holds = false;
    if (luaL_loadstring(state, chunk.c_str()) != 0 || lua_pcall(state, 0, 1, 0) != 0) {
        // The message is copied into a std::string before the stack is cut back, as Lua may free
        // the text once it is popped. An error value that is no string gives null here.
        const char* message = lua_tostring(state, -1);
        error = message ? message : "the expression failed";
    } else {
        // Lua's own truth rule applies: only nil and false fail, so an expression that yields 0
        // holds.
        holds = lua_toboolean(state, -1) != 0;
    }
    // Drops the result or the error message, so that repeated checks, one a frame, don't fill the
    // interface's stack.
    lua_settop(state, top);
    return holds;
}

double WallClock()
{
    using namespace std::chrono;
    // A steady clock, so a change of the system time can't stretch or cut a wait. Only differences
    // between two readings mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (TheWinClient)
        plat::Windows().DispatchMessage({ TheWinClient->mainWindow, message, wParam, lParam });
}

void MoveEngineCursor(int32_t x, int32_t y)
{
    if (!TheWinClient)
        return;
    plat::WindowSystem& windows = plat::Windows();
    // The system cursor is set in screen coordinates, while the message below carries the view
    // position.
    windows.SetCursorPos(windows.ClientToScreen(TheWinClient->mainWindow, { x, y }));
    // Packs y into the upper 16 bits and x into the lower: 300, 200 becomes 200 * 65536 + 300 =
    // 13107500. The mask keeps a negative x from spilling into y.
    PostToMainWindow(plat::MSG_MouseMove, 0, intptr_t((uint32_t(y) << 16) | (uint32_t(x) & 0xFFFF)));
}

void RunEngineCommand(const char* line)
{
    // A refused command is only logged; the feed goes on with its next step.
    if (!RunCommand(line))
        LogLine("Play feed: nobody took the command \"%s\"", line);
}

void QuitEngine()
{
    RequestQuit(false);
}

} // namespace

std::optional<uint32_t> KeyNameToCode(const std::string& name)
{
    for (const NamedKey& key : kNamedKeys) {
        if (name == key.name)
            return key.code;
    }
    // For capital letters and digits the key code equals the ASCII code, so "A" gives 65. Small
    // letters match nothing.
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9')))
        return uint32_t(name[0]);
    int32_t number = 0;
    // F5 gives 0x70 + 5 - 1 = 0x74, and F13 is refused. A lone "F" was already taken as the letter
    // above.
    if (name.size() >= 2 && name[0] == 'F' && ParseNumber(name.substr(1), number) && number >= 1 && number <= 12)
        return uint32_t(0x70 + number - 1);
    return std::nullopt;
}

// The feed reaches the clock, the window and the engine's state through these function members,
// set here to the real ones.
PlayFeed::PlayFeed(std::vector<Step> steps)
    : currentState(EngineClientState)
    , unitKnown(EngineKnowsUnit)
    , connected(EngineConnected)
    , loadsDone(WorkerIdle)
    , expressionHolds(InterfaceExpressionHolds)
    , now(WallClock)
    , post(PostToMainWindow)
    , moveCursor(MoveEngineCursor)
    , command(RunEngineCommand)
    , quit(QuitEngine)
    , setFrameTime(SetFixedFrameTime)
    , m_steps(std::move(steps))
{
}

// Turns the text into steps, all or nothing: the first bad line fills error and yields no feed, so
// a mistake near the end shows before anything is played.
std::optional<PlayFeed> PlayFeed::Parse(const std::string& text, std::string& error)
{
    std::vector<Step> steps;
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line)) {
        // Blank lines and comments count too, so the numbers in messages match the file's lines.
        ++number;
        // The file is read in binary mode, so a Windows line end leaves its carriage return here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        line = line.substr(start);
        std::istringstream words(line);
        std::string word;
        words >> word;
        Step step;
        step.line = number;
        auto bad = [&](const char* why) {
            error = "line " + std::to_string(number) + ": " + why + ": " + line;
            return std::nullopt;
        };
        // Words that are missing stay empty; the checks below use that to tell too few words from
        // too many.
        std::string first;
        std::string second;
        std::string extra;
        words >> first >> second >> extra;
        if (word == "state" || word == "unit" || word == "frames" || word == "timeout") {
            step.kind = word == "state" ? Step::State
                : word == "unit"        ? Step::Unit
                : word == "frames"      ? Step::Frames
                                        : Step::Timeout;
            // The number must fit a signed 32-bit value, so a unit id above 2147483647 can't be
            // written in a feed.
            if (!ParseNumber(first, step.a) || step.a < 0 || !second.empty())
                return bad("needs one number from 0 up");
        } else if (word == "offline" || word == "loaded") {
            step.kind = word == "offline" ? Step::Offline : Step::Loaded;
            if (!first.empty())
                return bad("takes no value");
        } else if (word == "key" || word == "hold" || word == "down" || word == "up") {
            step.kind = word == "key" ? Step::Key : word == "hold" ? Step::Hold : word == "down" ? Step::Down : Step::Up;
            std::optional<uint32_t> code = KeyNameToCode(first);
            if (!code)
                return bad("no such key");
            step.a = int32_t(*code);
            // Only hold takes a second word. Its count must be at least 1, because AfterFrame
            // releases the key when the count falls to 0.
            if (step.kind == Step::Hold ? !ParseNumber(second, step.b) || step.b < 1 : !second.empty())
                return bad(step.kind == Step::Hold ? "needs a key and a frame count from 1 up" : "takes one key");
            if (!extra.empty())
                return bad("too many words");
        } else if (word == "click" || word == "move") {
            step.kind = word == "click" ? Step::Click : Step::Move;
            if (!ParseNumber(first, step.a) || !ParseNumber(second, step.b) || !extra.empty())
                return bad("needs a view position x y");
        } else if (word == "loading") {
            step.kind = Step::Loading;
            if (!ParseNumber(first, step.a) || step.a < 0 || step.a > 100 || !second.empty())
                return bad("needs a per cent from 0 to 100");
        } else if (word == "wait") {
            step.kind = Step::Wait;
            char* end = nullptr;
            const double seconds = first.empty() ? 0 : strtod(first.c_str(), &end);
            // The empty word is tested first, as end is still null then. The range test is written
            // as a negation so that it also refuses "nan", which strtod accepts.
            if (first.empty() || *end != 0 || !(seconds > 0 && seconds <= 600) || !second.empty())
                return bad("needs a number of seconds above 0, at most 600");
            // Kept as whole milliseconds: 1.5 becomes 1500, and AfterFrame divides by 1000 again.
            step.a = int32_t(std::lround(seconds * 1000));
        } else if (word == "pace") {
            step.kind = Step::Pace;
            char* end = nullptr;
            const double seconds = first.empty() ? 0 : strtod(first.c_str(), &end);
            if (first.empty() || *end != 0 || !(seconds > 0 && seconds <= 1) || !second.empty())
                return bad("needs a number of seconds above 0, at most 1");
            // Kept in microseconds, as a pace is a fraction of a second: 0.04 becomes 40000.
            step.a = int32_t(std::lround(seconds * 1e6));
        } else if (word == "until") {
            step.kind = Step::Until;
            // Taken from the line and not from the split words, so the blanks inside the
            // expression stay.
            step.text = RestAfterWord(line);
            if (step.text.empty())
                return bad("needs an expression");
        } else if (word == "type") {
            step.kind = Step::Type;
            step.text = RestAfterWord(line);
            if (step.text.empty())
                return bad("needs a text");
        } else {
            // Any other first word makes the whole line a console command. A misspelt step word
            // therefore passes here and shows only when it is played.
            step.kind = Step::Command;
            step.text = line;
        }
        steps.push_back(std::move(step));
    }
    return PlayFeed(std::move(steps));
}

// Ends the feed for good: the frame time is restored, the position goes past the last step, and
// m_failed stops both hooks from acting while the engine quits.
void PlayFeed::Fail(const Step& step, const std::string& why)
{
    Hold(false);
    LogLine("Play feed error at line %d: %s", step.line, why.c_str());
    m_failed = true;
    m_next = m_steps.size();
    quit();
}

void PlayFeed::Hold(bool waiting)
{
    // Acts only on a change, so steps may call it every frame without setting the frame time
    // again.
    if (waiting == m_holding)
        return;
    m_holding = waiting;
    setFrameTime(waiting ? kHeldFrameTime : m_frameTime);
}

void PlayFeed::PostKey(uint32_t code, bool down)
{
    if (code == 0x01)
        post(down ? plat::MSG_LeftButtonDown : plat::MSG_LeftButtonUp, 0, 0);
    else if (code == 0x02)
        post(down ? plat::MSG_RightButtonDown : plat::MSG_RightButtonUp, 0, 0);
    else
        post(down ? plat::MSG_KeyDown : plat::MSG_KeyUp, code, 0);
}

// Does one frame's share of the feed. Input still under way comes first and uses up the frame: a
// held key, then the two halves of a click, then a frame count. After that, steps run until one
// acts or has to wait.
void PlayFeed::AfterFrame()
{
    if (m_failed)
        return;
    if (m_heldFrames > 0) {
        // With a count of 3 the key goes down in one call and up in the third call after it; no
        // other step runs in between.
        if (--m_heldFrames == 0)
            PostKey(m_heldKey, false);
        return;
    }
    if (m_clickPhase == ClickPress) {
        m_clickPhase = ClickRelease;
        post(plat::MSG_LeftButtonDown, 0, 0);
        return;
    }
    if (m_clickPhase == ClickRelease) {
        m_clickPhase = ClickNone;
        post(plat::MSG_LeftButtonUp, 0, 0);
        return;
    }
    if (m_waitFrames > 0) {
        --m_waitFrames;
        return;
    }
    // Waits and settings take no frame of their own; input and commands do.
    while (m_next < m_steps.size()) {
        const Step& step = m_steps[m_next];
        switch (step.kind) {
        case Step::Timeout:
            // In seconds; holds for every later condition until another timeout step.
            m_stateBound = step.a;
            ++m_next;
            continue;
        case Step::Pace:
            m_frameTime = float(step.a / 1e6);
            // During a hold the new pace is only stored; Hold(false) applies it later.
            if (!m_holding)
                setFrameTime(m_frameTime);
            ++m_next;
            continue;
        case Step::State:
        case Step::Unit:
        case Step::Offline:
        case Step::Loaded:
        case Step::Loading:
        case Step::Until: {
            const int32_t state = currentState();
            std::string error;
            // A loading step is never met here; only AtLoadingShown moves past it.
            const bool arrived = step.kind == Step::State ? state == step.a
                : step.kind == Step::Unit                 ? unitKnown(uint32_t(step.a))
                : step.kind == Step::Offline              ? !connected()
                : step.kind == Step::Loaded               ? loadsDone()
                : step.kind == Step::Loading              ? false
                                                          : expressionHolds(step.text, error);
            // An expression that can't run fails at once instead of waiting out the time limit.
            if (!error.empty()) {
                Fail(step, "\"" + step.text + "\" cannot be run: " + error);
                return;
            }
            if (arrived) {
                // The hold is left on, so conditions in a row don't switch the frame time back and
                // forth; the next acting step lifts it.
                m_waitSince = -1;
                ++m_next;
                continue;
            }
            Hold(true);
            // A negative value means no wait is running, so the time limit counts from the first
            // check that failed.
            if (m_waitSince < 0)
                m_waitSince = now();
            if (now() - m_waitSince > m_stateBound) {
                const std::string bound = std::to_string(int32_t(m_stateBound)) + " s";
                Fail(step, step.kind == Step::State ? "the client state stayed " + std::to_string(state) + " for "
                                   + bound + ", not " + std::to_string(step.a)
                         : step.kind == Step::Unit ? "no unit " + std::to_string(step.a) + " came within " + bound
                         : step.kind == Step::Offline ? "the connection stayed open for " + bound
                         : step.kind == Step::Loaded  ? "the background loads went on for " + bound
                         : step.kind == Step::Loading ? "no load showed " + std::to_string(step.a) + "% within " + bound
                                                      : "\"" + step.text + "\" stayed false for " + bound);
            }
            return;
        }
        case Step::Wait:
            if (m_waitSince < 0) {
                // Ends the hold before the frame time is set directly, so that m_holding doesn't
                // claim a held pace during the wait.
                Hold(false);
                // Game time runs at the clock's pace, as what plays on does.
                setFrameTime(0);
                m_waitSince = now();
            }
            if (now() - m_waitSince < step.a / 1000.0)
                return;
            m_waitSince = -1;
            // Needed because the 0 was set without Hold, which would see no change and restore
            // nothing.
            setFrameTime(m_frameTime);
            ++m_next;
            continue;
        case Step::Frames:
            Hold(false);
            m_waitFrames = step.a;
            ++m_next;
            // This call counts as the first frame: "frames 3" returns here and in the next two
            // calls, and the fourth goes on. "frames 0" costs nothing.
            if (m_waitFrames > 0) {
                --m_waitFrames;
                return;
            }
            continue;
        case Step::Key:
            Hold(false);
            PostKey(uint32_t(step.a), true);
            PostKey(uint32_t(step.a), false);
            break;
        case Step::Hold:
            Hold(false);
            PostKey(uint32_t(step.a), true);
            m_heldKey = uint32_t(step.a);
            m_heldFrames = step.b;
            break;
        case Step::Down:
        case Step::Up:
            Hold(false);
            // A down step leaves the key pressed until the feed has an up step for it; nothing
            // here releases it by itself.
            PostKey(uint32_t(step.a), step.kind == Step::Down);
            break;
        case Step::Move:
            Hold(false);
            moveCursor(step.a, step.b);
            break;
        case Step::Type:
            Hold(false);
            // Unsigned, so that a byte above 127 isn't sign-extended into a huge value. Text in a
            // multi-byte encoding is sent one byte per message.
            for (unsigned char byte : step.text)
                post(plat::MSG_Char, byte, 0);
            break;
        case Step::Click:
            Hold(false);
            // The game sees the cursor where it went before the press.
            moveCursor(step.a, step.b);
            // The step counts as done already; the next two calls press and release through the
            // phase.
            m_clickPhase = ClickPress;
            break;
        case Step::Command:
            Hold(false);
            command(step.text.c_str());
            break;
        }
        ++m_next;
        return;
    }
}

// Moves past a loading step from inside a blocking load, where AfterFrame can't run. Progress
// beyond the wanted per cent also counts, since the reports may skip the exact value.
void PlayFeed::AtLoadingShown(float progress)
{
    // The small addition takes up float rounding: a product of 49.995 still passes for 50.
    if (m_failed || m_next >= m_steps.size() || m_steps[m_next].kind != Step::Loading
        || progress * 100 + 0.01f < float(m_steps[m_next].a))
        return;
    // Clears a wait that AfterFrame may have begun for this step, so the next condition gets its
    // full time limit.
    m_waitSince = -1;
    ++m_next;
    // The main loop stands still until the load ends: a command that
    // follows runs now, while the picture is up.
    if (m_next < m_steps.size() && m_steps[m_next].kind == Step::Command) {
        // Just one command runs per report; whatever follows it waits for a later report or the
        // next frame.
        Hold(false);
        command(m_steps[m_next].text.c_str());
        ++m_next;
    }
}

namespace {

// The one feed of the run, empty until StartPlayFeed has parsed a file; both hooks test for that.
std::optional<PlayFeed>& TheFeed()
{
    static std::optional<PlayFeed> feed;
    return feed;
}

void RunFeedAfterFrame()
{
    if (TheFeed())
        TheFeed()->AfterFrame();
}

void RunFeedAtLoading(float progress)
{
    if (TheFeed())
        TheFeed()->AtLoadingShown(progress);
}

} // namespace

// Returns false, with the reason on stderr, if the file can't be read or a line is bad. The hooks
// and the fixed frame time are set only after a good parse, so a refused feed leaves the engine's
// pace alone.
bool StartPlayFeed(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fprintf(stderr, "Talvor: cannot read the play feed \"%s\"\n", path);
        return false;
    }
    const std::string text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    std::string error;
    TheFeed() = PlayFeed::Parse(text, error);
    if (!TheFeed()) {
        fprintf(stderr, "Talvor: play feed \"%s\", %s\n", path, error.c_str());
        return false;
    }
    SetFrameHook(RunFeedAfterFrame);
    SetLoadingShownHook(RunFeedAtLoading);
    // A feed's run plays the same each time: 30 frames a second of game time.
    SetFixedFrameTime(PlayFeed::kFrameTime);
    return true;
}

// Also false when no feed was started, so a normal run doesn't count as failed.
bool PlayFeedFailed()
{
    return TheFeed() && TheFeed()->Failed();
}
