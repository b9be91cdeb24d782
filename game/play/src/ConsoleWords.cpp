// The play state's console words: testing aids (unit properties, the
// camera, turning speed, way points) and the pet bar's commands.
#include "InGameState.h"

#include "EnumNameTable.h"
#include "KFileArchive.h"
#include "KParse.h"
#include "KUnit.h"
#include "RequestKit.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

namespace {

// Runs with the cursor behind the word.
using ConsoleWordAction = void (*)(InGameState& play, const char* cursor);

// The word is what is typed at the start of the line; run gets the rest of the line to read its
// own arguments from.
struct ConsoleWordRow {
    const char* word;
    ConsoleWordAction run;
};

constexpr float kConsoleTurnSpeedCeiling = 65536.0f;
constexpr float kConsoleTurnSpeedFloor = 1024.0f;

// A property name the enumeration table holds, and a value behind it.
bool ParseConsoleProperty(const char** cursor, int32_t& index)
{
    KString name;
    if (!ParseToken(cursor, name))
        return false;
    // The word must be in the table as written; a plain number is not taken as an index. The
    // cursor has moved by then, so callers give up on failure and do not try again.
    const int32_t* value = EnumNameTable().Find(name);
    if (!value)
        return false;
    index = *value;
    return true;
}

// The unit is used without a test, so callers must have checked playerUnit first. The change then
// goes through ApplyUnitFieldChange, so a value set by hand takes the path of a field change
// instead of just being stored.
template <typename Set>
void SetConsoleProperty(InGameState& play, int32_t index, Set set)
{
    KUnit* unit = play.playerUnit;
    // Read before set runs, because the old value is gone afterwards and ApplyUnitFieldChange
    // needs both.
    const uint32_t before = uint32_t(unit->GetInt(index));
    set(*unit);
    play.ApplyUnitFieldChange(unit, index, before, uint32_t(unit->GetInt(index)), false);
}

void ConsoleSetFloatProperty(InGameState& play, const char* cursor)
{
    int32_t index = 0;
    float value = 0;
    // The order is fixed by the shared cursor: the name is read first and the value is taken from
    // where the name ended. If either fails, nothing is changed.
    if (play.playerUnit && ParseConsoleProperty(&cursor, index) && ParseFloat(&cursor, value))
        SetConsoleProperty(play, index, [&](KUnit& unit) { unit.SetFloat(index, value); });
}

void ConsoleSetIntProperty(InGameState& play, const char* cursor)
{
    int32_t index = 0;
    int32_t value = 0;
    if (play.playerUnit && ParseConsoleProperty(&cursor, index) && ParseInt(&cursor, value))
        SetConsoleProperty(play, index, [&](KUnit& unit) { unit.SetInt(index, value); });
}

void ConsoleGmCommand(InGameState& play, const char* cursor)
{
    // The blanks after the word only separate it from the command.
    while (*cursor == ' ' || *cursor == '\t')
        ++cursor;
    play.RequestGmCommand(cursor);
}

void ConsoleWayPoint(InGameState& play, const char*)
{
    if (!play.playerUnit)
        return;
    // Opened for appending, so each use of the word adds one point behind the earlier ones. The
    // writer is released at the end of the function.
    std::unique_ptr<KFileWriter> writer(OpenFileWriter("wp.txt", FWF_Append | FWF_KeepErrors, false, false));
    if (!writer)
        return;
    const KVector& at = play.playerUnit->location;
    // Room for three of the widest floats %f writes.
    char line[256];
    // The largest float takes 47 characters with %f, sign and six decimals included. Three of them
    // and the 25 fixed characters come to 166, well inside the buffer.
    snprintf(line, sizeof line, "<point x=\"%f\" y=\"%f\" z=\"%f\"/>\r\n", double(at.x), double(at.y),
             double(at.z));
    // The length leaves out the closing zero, so the file holds only text.
    writer->Serialize(line, int32_t(strlen(line)));
}

void ConsoleCameraMode(InGameState& play, const char* cursor)
{
    if (!play.playerUnit)
        return;
    KString token;
    ParseToken(&cursor, token);
    play.camera.Reset();
    // Set after the reset, which would otherwise undo it. Only the word f turns free flight on;
    // any other word turns it off.
    play.camera.freeFly = token == "f" ? 1 : 0;
}

void ConsoleCameraSpeed(InGameState& play, const char* cursor)
{
    float speed = 0;
    if (play.playerUnit && ParseFloat(&cursor, speed))
        play.camera.flySpeed = speed;
}

void ConsoleTurnFaster(InGameState& play, const char*)
{
    if (!play.playerUnit)
        return;
    // While riding, the mount does the turning, so its speed is changed and not the rider's.
    KUnit* mover = play.playerUnit->GetMountOrSelf();
    // The limit is tested before the step: at 32768 the speed still doubles to 65536, and from
    // there it stays.
    if (mover->turnSpeed < kConsoleTurnSpeedCeiling)
        mover->turnSpeed *= 2;
}

void ConsoleTurnSlower(InGameState& play, const char*)
{
    if (!play.playerUnit)
        return;
    KUnit* mover = play.playerUnit->GetMountOrSelf();
    if (mover->turnSpeed > kConsoleTurnSpeedFloor)
        mover->turnSpeed /= 2;
}

void ConsoleLookAtTarget(InGameState& play, const char*)
{
    if (!play.playerUnit)
        return;
    // Without a target this clears the unit to look at. The lock is dropped as well, so it never
    // carries over to the new unit.
    play.camera.lookAtUnit = play.targetUnit;
    play.camera.lockLookAt = 0;
}

void ConsoleLockLookAt(InGameState& play, const char*)
{
    // The word works as a switch, and only while there is a unit to look at.
    if (play.playerUnit && play.camera.lookAtUnit)
        play.camera.lockLookAt = play.camera.lockLookAt ? 0 : 1;
}

// The pet bar's commands carry no fields; a pet need not be out.
template <uint16_t Id>
void ConsolePetCommand(InGameState&, const char*)
{
    // The message id is a template argument, so each pet word gets a function of its own that fits
    // the table's plain function pointer.
    SendFields(Id);
}

std::span<const ConsoleWordRow> ConsoleWords()
{
    static const ConsoleWordRow rows[] = {
        { "setUPF", ConsoleSetFloatProperty },
        { "setUPI", ConsoleSetIntProperty },
        { "gm", ConsoleGmCommand },
        { "wp", ConsoleWayPoint },
        { "cammode", ConsoleCameraMode },
        { "camspeed", ConsoleCameraSpeed },
        { "turnSpeedPlus", ConsoleTurnFaster },
        { "turnSpeedSub", ConsoleTurnSlower },
        { "setCamLookAt", ConsoleLookAtTarget },
        { "lockLookAt", ConsoleLockLookAt },
        { "pet_attack", ConsolePetCommand<74> },
        { "pet_follow", ConsolePetCommand<1325> },
        { "pet_hold", ConsolePetCommand<469> },
        { "pet_ma", ConsolePetCommand<1100> },
        { "pet_md", ConsolePetCommand<355> },
        { "pet_mdu", ConsolePetCommand<817> },
    };
    return rows;
}

} // namespace

// True means that the word was recognised, not that it had an effect: an action that lacks a
// player unit or a readable argument still counts as handled.
bool InGameState::Exec(const char* line)
{
    if (!line)
        return false;
    for (const ConsoleWordRow& row : ConsoleWords()) {
        // Every row starts again from the beginning of the line, since the parser may move the
        // cursor.
        const char* cursor = line;
        // The first match ends the search. The table has pet_md before pet_mdu, so it relies on
        // whole words being compared and not just beginnings.
        if (ParseKeyword(&cursor, row.word)) {
            row.run(*this, cursor);
            return true;
        }
    }
    return false;
}
