/*
 * Collects small services that the client shares through globals and free functions: a capped list
 * of call records, named time totals, processor and memory figures, and the object that spawns and
 * destroys actors. Several functions add a line to the record, so SeamCalls can show which of them
 * ran and in what order. Callers reach the actor functions through CurrentLevelActors, which
 * yields a built-in object until another one is installed.
 */
#include "GameSeams.h"

#include "FrontEndLists.h"
#include "KActor.h"
#include "KCombatText.h"
#include "KClass.h"
#include "KEngine.h"
#include "KLevel.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "MapMarks.h"
#include "PlatClock.h"
#include "SystemScriptApi.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include <unistd.h>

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

// The format is interpreted, so text from elsewhere has to be passed as an argument to %s. A line
// is cut at 1023 characters. With a limit of 1000, record 1001 first drops the oldest 500, and the
// list then holds 501.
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
    MapMarkList.Empty();
    RecordSeamCall("ClearPlayStatePairs");
}

void ClearWaitInstMatch()
{
    GetInstanceMatchWait() = InstanceMatchWait {};
    RecordSeamCall("ClearWaitInstMatch");
}

void VisitUnitDispInfos()
{
    RecordSeamCall("VisitUnitDispInfos");
}

float ProcessMemoryMegabytes = 0;
float ProcessProcessorPercent = 0;

namespace {

// The process's resident memory in bytes; 0 when it cannot be read.
double ResidentBytes()
{
    // The first two numbers in statm are the total and the resident size, both in pages.
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? double(resident) * double(sysconf(_SC_PAGESIZE)) : 0;
}

// Processor seconds the process has used.
double ProcessorSeconds()
{
    timespec used {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) * 1e-9;
}

} // namespace

// The first call stores only a baseline for the percentage, which therefore needs a second sample.
// It is a share of all online cores: 2 processor seconds in 4 wall seconds on 4 cores give 2 / 4 /
// 4 * 100 = 12.5.
void SampleProcessStats()
{
    RecordSeamCall("SampleProcessStats");
    static bool sampled = false;
    static uint32_t lastMs = 0;
    static double lastProcessor = 0;
    const uint32_t now = plat::Clock().MillisecondCounter();
    // Unsigned subtraction stays right when the counter wraps past zero. Returning here also keeps
    // wall above zero for the division below.
    if (sampled && now - lastMs <= kProcessStatsPeriodMs)
        return;
    const double processor = ProcessorSeconds();
    if (sampled) {
        const long cores = std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L);
        const double wall = double(now - lastMs) * 0.001;
        ProcessProcessorPercent = float((processor - lastProcessor) / wall / double(cores) * 100.0);
    }
    ProcessMemoryMegabytes = float(ResidentBytes() / (1024.0 * 1024.0));
    sampled = true;
    lastMs = now;
    lastProcessor = processor;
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

// Goes through the actor's own level, not the engine's current one; false when the object is no
// KActor or has no level.
bool LevelActors::DestroyActor(KObject* object)
{
    KActor* actor = Cast<KActor>(object);
    return actor && actor->level && actor->level->DestroyActor(actor, true);
}

LevelActors& CurrentLevelActors()
{
    return *gLevelActors;
}

// Keeps the pointer without owning it, so the object has to live until another is installed. Null
// brings back the default.
void InstallLevelActors(LevelActors* actors)
{
    gLevelActors = actors ? actors : &gDefaultLevelActors;
}
