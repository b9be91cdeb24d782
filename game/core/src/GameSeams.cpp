#include "GameSeams.h"

#include "FrontEndLists.h"
#include "KActor.h"
#include "KCombatText.h"
#include "KClass.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KObject.h"
#include "KObjectManager.h"

#include <cstdarg>
#include <cstdio>

KArray<CharacterEntry> CharacterList;
KArray<KUnit*> CharacterPreviews;
uint32_t LineChangeTicket = 0;
bool LineChangePending = false;
int32_t ChosenLineIndex = 0;
bool UseChosenLine = false;
bool DisconnectAnnounced = false;

namespace {

LevelActors gDefaultLevelActors;
LevelActors* gLevelActors = &gDefaultLevelActors;

KMap<KString, double>& ClientStats()
{
    static KMap<KString, double> stats;
    return stats;
}

} // namespace

std::vector<std::string>& SeamCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

void RecordSeamCall(const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    std::vector<std::string>& calls = SeamCalls();
    // Half goes at once, so that a record at its limit is trimmed rarely.
    if (calls.size() >= kSeamCallLimit)
        calls.erase(calls.begin(), calls.begin() + kSeamCallLimit / 2);
    calls.push_back(line);
}

void LoadUnbuiltGameTable(const char* key, const char* secondKey)
{
    if (secondKey)
        RecordSeamCall("LoadTable %s %s", key, secondKey);
    else
        RecordSeamCall("LoadTable %s", key);
}

void InitCombatTextDigits()
{
    KCombatText::InitDigits();
    RecordSeamCall("InitCombatTextDigits");
}

void ClearPlayStatePairs()
{
    RecordSeamCall("ClearPlayStatePairs");
}

void ClearWaitInstMatch()
{
    RecordSeamCall("ClearWaitInstMatch");
}

void VisitUnitDispInfos()
{
    RecordSeamCall("VisitUnitDispInfos");
}

void SampleProcessStats()
{
    RecordSeamCall("SampleProcessStats");
}

void AddClientStat(const char* name, double seconds)
{
    ClientStats().FindOrAdd(name) += seconds;
}

double GetClientStat(const char* name)
{
    return ClientStats().FindValue(name);
}

KObject* LevelActors::SpawnActor(KClass* cls, const KVector& location, const KRotator& rotation)
{
    KLevel* level = TheEngine ? TheEngine->level : nullptr;
    return level ? level->SpawnActor(cls, nullptr, location, rotation, true, false) : nullptr;
}

bool LevelActors::DestroyActor(KObject* object)
{
    KActor* actor = Cast<KActor>(object);
    return actor && actor->level && actor->level->DestroyActor(actor, true);
}

LevelActors& CurrentLevelActors()
{
    return *gLevelActors;
}

void InstallLevelActors(LevelActors* actors)
{
    gLevelActors = actors ? actors : &gDefaultLevelActors;
}
