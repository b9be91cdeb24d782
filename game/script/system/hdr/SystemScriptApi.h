#pragma once
// The script tables System and Math: the client-wide services the interface
// scripts call (the account and the connection, leaving and logging out,
// GM commands, the server's constant tables, instances, dice and the bank,
// chat lines of their own, the flag sets shared with the server and the play
// settings; text helpers, the clipboard, the input method, sound, the
// display, properties by name, text files, web pages and time) and the
// number helpers.
//
// Most of it reads the play state's model and the engine objects below.
// What sits above this library (the game engine's settings, constant tables
// and connection, the character selection, the line change, the chat log,
// the edit boxes) is reached through SystemScriptServices, which the game
// engine installs; tests install their own.

#include "KArray.h"
#include "KString.h"
#include "ScriptApi.h"

#include <cstdint>

class KGUIFrame;

/// \name The row modules, listed by the game engine with the others
// Account, connection, GM, server constants, instances, dice, bank, chat
// lines, shared flag sets, play settings and script-side events.
ScriptModule SystemPlayScriptRows();
// Text, clipboard, input method, sound, display, fonts, properties by name,
// files, web pages and time.
ScriptModule SystemClientScriptRows();
// Math.
ScriptModule MathScriptRows();
// Key, Camera and Ctrl, as far as they stand on what is built: the raw key
// state, the camera's distance presets and console switches, the movement
// keys, jumping and following, the tool, sit and attack requests and the
// automatic target search's values.
ScriptModule ControlScriptRows();

/// \name What the game engine backs
// Sizes of the server constant tables.
constexpr int32_t kServerIntTableSize = 323;
constexpr int32_t kServerFloatTableSize = 293;
constexpr int32_t kServerStringTableSize = 31;

// One line of the chat log.
struct ChatLogLine {
    int32_t channel { 0 };
    KString sender;
    KString second;
    KString text;
    int32_t flag1 { 0 };
    int32_t flag2 { 0 };
    KString third;
};

class SystemScriptServices {
public:
    virtual ~SystemScriptServices() = default;

    /// \name The game engine's settings
    virtual KString AccountName() const { return KString(); }
    // Connected to the instance server.
    virtual bool OnInstanceServer() const { return false; }
    // Seconds of engine time between two chat messages.
    virtual float ChatInterval() const { return 0; }
    // Seconds a chat bubble lives (chatLife).
    virtual float ChatLife() const { return 0; }
    // The characters of the account, from the character list.
    virtual int32_t CharacterCount() const { return 0; }

    // The largest radius of the automatic target search (autoSelDist).
    virtual float AutoSelectReach() const { return 0; }
    // The largest zoom distance of the play camera (camCurDist), and the
    // first step of a zoom (camZoomStep).
    virtual float PlayCameraReach() const { return 0; }
    virtual void SetPlayCameraReach(float distance) { }
    virtual float CameraZoomStep() const { return 0; }

    /// \name The server's constant tables (the caller checks the index)
    virtual int32_t ServerInt(int32_t index) const { return 0; }
    virtual float ServerFloat(int32_t index) const { return 0; }
    virtual KString ServerString(int32_t index) const { return KString(); }

    /// \name The frame colour schemes
    virtual int32_t FrameColorCount() const { return 0; }
    virtual int32_t FrameColorId() const { return 0; }
    virtual void SetFrameColorId(int32_t id) { }

    /// \name The game connection
    // Seconds.
    virtual float Ping() const { return 0; }
    // 0 closed, 1 connecting, 2 connected, 3 line change.
    virtual int32_t ConnectionState() const { return 0; }
    // The bytes counted since the last take; the counter restarts at 0.
    virtual int32_t TakeReceivedBytes() { return 0; }
    virtual int32_t TakeSentBytes() { return 0; }

    /// \name The character selection
    // Enters the world with the selected character (message 144).
    virtual void SendEnterGame() { }
    // Whether the selection state's handlers said to skip the heavenly palace.
    virtual bool SkipTianGong() const { return false; }

    /// \name The line change
    // True when a change of server line was under way; its step is then 0.
    virtual bool CancelLineChange() { return false; }

    /// \name The chat log
    // Appends the line, dropping the oldest beyond the engine's chatCacheMax.
    virtual void AddChatLine(const ChatLogLine& line) { }

    /// \name The play state's units
    // Marks and shows the nearby players as the client's hidePlayers says.
    virtual void UpdateNearbyPlayers() { }

    /// \name The edit boxes
    // The first edit box of the active stack whose active flag is set.
    virtual KGUIFrame* ActiveEditBox() const { return nullptr; }
    // Text as if typed into the box.
    virtual void TypeIntoEditBox(KGUIFrame* box, const KString& text) { }
};

// The installed backing, else the default (answers nothing, does nothing).
SystemScriptServices& CurrentSystemScriptServices();
// Null restores the default.
void InstallSystemScriptServices(SystemScriptServices* services);

/// \name State the System functions keep for the whole run
struct InstanceMatchWait {
    bool waiting { false };
    KString name;
    int32_t number { 0 };
};
InstanceMatchWait& GetInstanceMatchWait();
KString& GetJoinedInstanceName();

// Read by the play state's drawing of units.
struct AttackDisplayFlags {
    uint8_t showAttackable { 1 };
    uint8_t showNotAttackable { 1 };
    uint8_t openAttack { 0 };
};
AttackDisplayFlags& GetAttackDisplayFlags();
// The unit kinds automatic targeting may pick: GetSelectUnitTypeMask of
// the play state.
// The text System.copyName last took.
KString& GetCopiedName();
// The display modes of at least 800 x 600 that System.getValidClientSizeNum
// last found.
struct ClientSize {
    int32_t width;
    int32_t height;
};
KArray<ClientSize>& GetValidClientSizes();
// Every value above back to how the run starts.
void ResetSystemScriptState();

/// \name Algorithms, tested directly
// base to the power exponent by repeated squaring in wrapping 32-bit
// arithmetic; a negative exponent gives 1 divided by the power.
int32_t IntPow(int32_t base, int32_t exponent);
// The credit price of the next bank extension at a capacity.
int32_t BankExtensionPrice(int32_t capacity);

// The dice request (message 189): kind code, low and high.
struct RollRequest {
    uint8_t kind;
    uint16_t low;
    uint16_t high;
};
RollRequest MakeRollRequest(int32_t kind, int32_t low, int32_t high);

// Each "<s/>" of a GM command becomes one blank.
KString ExpandGmBlanks(const KString& command);

// The substring of Mid(start, count) that does not end on the first byte of
// a double-byte character, and whether it had to be shortened.
KString FullSubString(const KString& text, int32_t start, int32_t count, bool& shortened);
// The text escaped for a double-quoted script string literal.
KString EscapeForScriptString(const KString& text);
// "year-month-day" and by mode 2, 3 or 4 the time of day (seconds since
// 1970, local time; a negative time counts as 0).
KString FormatScriptDate(int64_t seconds, int32_t mode);

// A path a script may name: relative, inside the game folder (no root, no
// drive, no ".." part) and not empty.
bool IsGameFolderPath(const char* path);
// An address the shell may open for a script: http or https only.
bool IsWebAddress(const char* address);

/// \name Math
// Quotient and remainder truncated toward zero; 0 for a divisor of 0, and
// the minimum divided by -1 wraps (remainder 0) rather than trap.
int32_t ScriptDiv(int32_t a, int32_t b);
int32_t ScriptMod(int32_t a, int32_t b);
int64_t ScriptDiv64(int64_t a, int64_t b);
int64_t ScriptMod64(int64_t a, int64_t b);
