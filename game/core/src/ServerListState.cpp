/*
 * Fetches the list of game worlds over the web, keeps it sorted by name and connects to the world
 * the player picks. Entering the state runs the whole fetch: download to a file, parse, sort, then
 * replace the global WorldList, and the result goes out as a game event. SelectGameWorld later
 * searches that list, so it finds nothing until a fetch has filled it. Two network messages
 * handled here change the table file key, and the second of them also moves the client on to
 * CS_Auth.
 */
#include "ServerListState.h"

#include "ClientStates.h"
#include "GameSeams.h"
#include "KAudioDevice.h"
#include "KClient.h"
#include "KGameEngine.h"
#include "KLog.h"
#include "NetMessage.h"
#include "PlatFiles.h"
#include "PlatHttp.h"
#include "TableFileKey.h"
#include "TableXml.h"
#include "UrlDownload.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

// Replaced as a whole by ParseWorldList once a file has been read; a file that cannot be read
// leaves the earlier list in place.
KArray<WorldEntry> WorldList;
// Position in WorldList in its sorted order, set by SelectGameWorld before it tries to connect.
int32_t SelectedWorldIndex = 0;

namespace {

constexpr int32_t kTableKeyPairs = 4;
// Ranges this short are finished by selection sort.
constexpr int32_t kSelectionSortLimit = 8;

// Orders by raw bytes, so "Zeta" comes before "alpha". Equal names answer false both ways, and the
// scans in Partition rely on that to stop at the pivot.
bool NameBefore(const WorldEntry& a, const WorldEntry& b)
{
    return strcmp(a.name.Text(), b.name.Text()) < 0;
}

// Swaps the greatest record to the end of [first, last], then shrinks it.
void SelectionSort(WorldEntry* entries, int32_t first, int32_t last)
{
    // An empty range, with last one below first, passes straight through. Partition leaves such a
    // range when the pivot ends at either edge.
    for (; last > first; --last) {
        int32_t greatest = first;
        for (int32_t i = first + 1; i <= last; ++i) {
            if (NameBefore(entries[greatest], entries[i]))
                greatest = i;
        }
        if (greatest != last)
            std::swap(entries[greatest], entries[last]);
    }
}

// Partitions [first, last] around its middle record, swapped to the front
// first; answers where the pivot ends.
int32_t Partition(WorldEntry* entries, int32_t first, int32_t last)
{
    // Taking the middle record keeps a list that is already sorted from splitting into one empty
    // and one nearly full part each time.
    std::swap(entries[first], entries[first + (last - first) / 2]);
    // This is a reference into the array, so the record at first must stay put during the loop. It
    // does: low starts one past it, and a high that reaches it ends the loop before the swap.
    const WorldEntry& pivot = entries[first];
    int32_t low = first;
    int32_t high = last + 1;
    while (true) {
        // Nothing to the right is sure to stop this scan, so it checks the bound itself. The
        // downward scan needs no check because the pivot at first stops it.
        do
            ++low;
        while (low <= last && NameBefore(entries[low], pivot));
        do
            --high;
        while (NameBefore(pivot, entries[high]));
        if (low >= high)
            break;
        std::swap(entries[low], entries[high]);
    }
    // By now high rests on the last record that does not sort after the pivot, so this swap leaves
    // smaller or equal names on the left and greater or equal ones on the right.
    std::swap(entries[first], entries[high]);
    return high;
}

void ReadWorld(const TiXmlElement& element, WorldEntry& world)
{
    ReadAttr(element, "name", world.name);
    ReadAttr(element, "worldIP", world.worldIP);
    // A missing number becomes 0, and the casts keep just the low bits: a wPort of 65537 would be
    // stored as 1, a state of 256 as 0.
    world.wPort = uint16_t(AttrInt(element, "wPort").value_or(0));
    world.state = uint8_t(AttrInt(element, "state").value_or(0));
}

} // namespace

void ServerListState::Enter()
{
    KGameEngine* engine = GetGameEngine();
    if (!engine)
        return;
    if (engine->client && engine->client->audioDevice)
        engine->client->audioDevice->PlayStream(engine->entryMusic.Text());
    engine->LoadUi("Login.xml");
    // The fetch runs to its end inside Enter, after Login.xml is loaded. One event follows: the
    // list event on success, the retry event for any failure.
    bool listed = FetchWorldList(*engine);
    FireGameEvent(listed ? CLGE_LoginGetServerList : CLGE_LoginGetServerListRetry, nullptr, 0);
}

void ServerListState::Leave()
{
    ShutdownUi();
}

void ServerListState::RegisterHandlers()
{
    messageHandlers.entries[MSG_TableKeyPermute] = OnKeyTablePermute;
    messageHandlers.entries[MSG_TableKeySet] = OnKeyTableSet;
}

bool ParseWorldList(KString path)
{
    // Worlds gather in a local array, so the global list changes only after the file was read and
    // the records sorted.
    KArray<WorldEntry> worlds;
    XmlWalk walk = LoadXmlTopLevel(path.Text(), "Worlds", XmlSiblings::AnyName, [&worlds](const TiXmlElement& list) {
        WalkChildren(list, nullptr, XmlSiblings::AnyName, [&worlds](const TiXmlElement& element) {
            ReadWorld(element, *worlds.Push(WorldEntry {}));
            return true;
        });
        return true;
    });
    if (!walk.read)
        return false;
    SortWorldList(worlds.Data(), worlds.Count());
    WorldList = std::move(worlds);
    return true;
}

// Quicksort with its own stack instead of recursion. It is not stable, so worlds with equal names
// may change places.
void SortWorldList(WorldEntry* entries, int32_t count)
{
    if (!entries || count < 2)
        return;
    struct Range {
        int32_t first;
        int32_t last;
        int32_t Count() const { return last - first + 1; }
    };
    // The larger part waits and the smaller goes on, so the waiting ranges
    // never outnumber the bits of the count.
    std::array<Range, 32> pending;
    int32_t waiting = 0;
    Range range { 0, count - 1 };
    while (true) {
        while (range.Count() > kSelectionSortLimit) {
            int32_t pivot = Partition(entries, range.first, range.last);
            Range left { range.first, pivot - 1 };
            // The pivot is in its final place and belongs to neither part. With 100 records and
            // the pivot at 30, the left part has 30 and the right 69, so the right one waits.
            Range right { pivot + 1, range.last };
            bool leftLarger = left.Count() > right.Count();
            pending[size_t(waiting++)] = leftLarger ? left : right;
            range = leftLarger ? right : left;
        }
        SelectionSort(entries, range.first, range.last);
        if (waiting == 0)
            break;
        range = pending[size_t(--waiting)];
    }
}

// A file name configured without a leading separator would otherwise land
// beside the game folder rather than in it.
KString WorldListPath(const KGameEngine& engine)
{
    KString path(plat::CurrentFolder().c_str());
    const char* name = engine.dbFileName.Text();
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    // Adds a separator only if neither side brings one: "game" and "list.xml" give
    // "game/list.xml", while "game/" is left as it is.
    if (!(path.Length() > 0 && separator(path[path.Length() - 1])) && !separator(name[0]))
        path += "/";
    path += name;
    return path;
}

bool FetchWorldList(const KGameEngine& engine)
{
    KString path = WorldListPath(engine);
    // The download logs its own failures.
    if (!DownloadUrlToFile(engine._zoneWeb, path))
        return false;
    std::string address = plat::AddressForLog(engine._zoneWeb.Text());
    if (!ParseWorldList(path)) {
        LogLine("World list %s from %s cannot be read", path.Text(), address.c_str());
        return false;
    }
    // The empty list has already replaced WorldList here, but it counts as a failure so that Enter
    // fires the retry event.
    if (WorldList.Count() == 0) {
        LogLine("World list from %s names no world", address.c_str());
        return false;
    }
    return true;
}

void SetLoginCredentials(KString user, KString password)
{
    if (KGameEngine* engine = GetGameEngine()) {
        engine->userName = std::move(user);
        engine->password = std::move(password);
    }
}

bool SelectGameWorld(const char* name)
{
    KGameEngine* engine = GetGameEngine();
    if (!engine || !name)
        return false;
    for (int32_t index = 0; index < WorldList.Count(); ++index) {
        const WorldEntry& world = WorldList[index];
        // Names must match byte for byte, case included.
        if (strcmp(world.name.Text(), name) != 0)
            continue;
        SelectedWorldIndex = index;
        // The engine's server fields are filled before connecting and keep these values even if
        // the connection fails.
        engine->worldServerName = world.name;
        engine->worldServerAddr = world.worldIP;
        engine->worldServerPort = world.wPort;
        if (!engine->connection.Connect(engine->worldServerAddr.Text(), engine->worldServerPort, true)) {
            FireGameEvent(CLGE_ServerConnFailed, nullptr, 0);
            // The caller gets false here just as for an unknown name; the event fired above is
            // what tells the two apart.
            return false;
        }
        NetMessage chosen(MSG_WorldChosen);
        engine->connection.SendLocked(chosen);
        // A second world of the name would connect again over this one.
        return true;
    }
    return false;
}

void OnKeyTablePermute(ClientState*, NetMessageReader& reader)
{
    uint8_t indices[kTableFileKeySize] = {};
    for (uint8_t& index : indices)
        ArchiveU8(reader, index);
    PermuteTableFileKey(indices);
}

void OnKeyTableSet(ClientState*, NetMessageReader& reader)
{
    // The message body is four pairs of bytes, each a key position followed by its new value.
    for (int32_t pair = 0; pair < kTableKeyPairs; ++pair) {
        uint8_t index = 0;
        uint8_t value = 0;
        ArchiveU8(reader, index);
        ArchiveU8(reader, value);
        SetTableFileKeyByte(index, value);
    }
    // Comes after the loop so that all four bytes are in the key before CS_Auth takes over.
    SetClientState(CS_Auth, false);
}
