#include "SessionCases.h"

#include "SessionLauncher.h"
#include "SessionLevel.h"
#include "SessionTerrain.h"

#include "PlatCodePage.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

void Expect(bool holds, const std::string& fault, std::vector<std::string>& faults)
{
    if (!holds)
        faults.push_back(fault);
}

void ExpectNoErrorLines(const char* who, const std::string& log, std::vector<std::string>& faults)
{
    for (const std::string& line : ErrorLines(log))
        faults.push_back(std::string(who) + "'s log has an error line: " + line);
}

void ExpectClientEndedWell(const SessionReport& report, std::vector<std::string>& faults)
{
    Expect(report.clientCode == 0, "the client ended with " + std::to_string(report.clientCode) + ", not 0", faults);
    ExpectNoErrorLines("the client", report.clientLog, faults);
}

void ExpectUpdateInstalled(const SessionReport& report, std::vector<std::string>& faults)
{
    if (!report.throughLauncher)
        return;
    Expect(ReadSessionFile(report.game / "tlversion.vsn").find("build=1043") != std::string::npos,
           "the update did not bring the game to build 1043", faults);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(report.updateFolder)) {
        const fs::path name = fs::relative(entry.path(), report.updateFolder);
        if (entry.is_regular_file())
            Expect(ReadSessionFile(report.game / name) == ReadSessionFile(entry.path()),
                   "the update did not install " + name.string(), faults);
    }
}

void CheckPlay(const SessionReport& report, const SessionLauncher& launcher, std::vector<std::string>& faults)
{
    ExpectUpdateInstalled(report, faults);
    if (report.throughLauncher)
        Expect(report.clientCommandLine == launcher.ClientCommandLine(),
               "the launcher started the client with another command line than its own", faults);
    ExpectNoErrorLines("the launcher", report.launcherLog, faults);
    Expect(report.serverCode == 0,
           "the game server ended with " + std::to_string(report.serverCode) + ", not 0:\n" + report.serverOutput,
           faults);
    ExpectNoErrorLines("the game server", report.serverLog, faults);
    ExpectClientEndedWell(report, faults);
}


// The server cannot read the first request under its own key, says so and
// hangs up; the client never sends its login.
void CheckWrongKey(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    Expect(report.serverCode == 1, "the game server ended with " + std::to_string(report.serverCode)
               + ", although the client's keys differ from its own", faults);
    Expect(report.serverOutput.find("expect 391") != std::string::npos,
           "the game server did not say it could not read the client's first request:\n" + report.serverOutput,
           faults);
    Expect(report.serverLog.find("id=135") == std::string::npos, "the client sent its login to a server it could "
                                                                 "not talk to", faults);
    ExpectClientEndedWell(report, faults);
}

// The server hangs up after the login request: the client is left in the
// selection without a character, and says so.
void CheckServerCloses(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    Expect(report.serverCode == 0, "the game server ended with " + std::to_string(report.serverCode) + ":\n"
               + report.serverOutput, faults);
    ExpectClientEndedWell(report, faults);
}

// The server flooded the player in the world with empty frames and hung up:
// the log holds a few lines of the flood, not one a frame, the client said
// the connection closed, and (the feed's "state 0") the message box's Enter
// took the player back to the login screen.
void CheckHangUp(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    Expect(report.serverCode == 0, "the game server ended with " + std::to_string(report.serverCode) + ":\n"
               + report.serverOutput, faults);
    ExpectClientEndedWell(report, faults);
    size_t flood = 0;
    for (size_t at = report.clientLog.find("Dropped an incoming frame"); at != std::string::npos;
         at = report.clientLog.find("Dropped an incoming frame", at + 1))
        ++flood;
    Expect(flood >= 5 && flood <= 12, "the flood left " + std::to_string(flood) + " log lines, not a few", faults);
    Expect(report.clientLog.find("The game server closed the connection") != std::string::npos,
           "the client's log does not say the server closed the connection", faults);
}

// Message slot n of the game folder's message file, in UTF-8: key 1001 + n
// of the section its "local_str" names.
std::string LauncherMessage(const fs::path& game, int slot)
{
    std::istringstream in(ReadSessionFile(game / "tllocalstr.ini"));
    std::string line, section, texts, wanted = std::to_string(1001 + slot) + "=";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            section = line.substr(1, line.find(']') - 1);
        else if (section == "local_setting" && line.rfind("local_str=", 0) == 0)
            texts = line.substr(10);
        else if (!texts.empty() && section == texts && line.rfind(wanted, 0) == 0)
            return plat::ConvertText(line.substr(wanted.size()), plat::CodePage::Gbk, plat::CodePage::Utf8);
    }
    return "message " + std::to_string(slot);
}

void CheckCorruptUpdate(const SessionReport& report, const SessionLauncher& launcher, std::vector<std::string>& faults)
{
    const std::string cannotInstall = LauncherMessage(report.game, 25);
    Expect(report.launcherMessages == std::vector<std::string> { cannotInstall },
           "the launcher did not say the update could not be installed (its message 25, \"" + cannotInstall + "\")",
           faults);
    Expect(!report.client.Started(), "the launcher started the client after a failed update", faults);
    for (const std::string& change : launcher.ChangedFiles())
        faults.push_back("the failed update left the game folder changed: " + change);
}

// A player by hand: whatever the client did, it ran and ended.
void CheckByHand(const SessionReport&, const SessionLauncher&, std::vector<std::string>&) { }
// The play case's way in, heard: music at the login screen, the click of
// Enter over it, the villager's steps from the selection's camera 12 units
// away and louder from nearer in the world, the hero's own steps louder
// still while walking, the vale's music in the world once the music is
// turned up again, and nothing once the sound is muted.
void CheckSound(const SessionReport& report, const SessionLauncher& launcher, std::vector<std::string>& faults)
{
    CheckPlay(report, launcher, faults);
    auto peak = [&](const char* name) {
        const SoundMoment* moment = FindMoment(report.sounds, name);
        return moment ? moment->peak : -1.0;
    };
    Expect(peak("login") > 0.01, "no music was heard at the login screen", faults);
    Expect(peak("click") > 1.2 * peak("login"), "Enter's click was not heard over the music", faults);
    Expect(peak("steps-far") > 0.01, "the villager's steps were not heard at the selection", faults);
    // The loudness over whole seconds: the music's, steady where a peak
    // hangs on one note.
    auto loudness = [&](const char* name) {
        const SoundMoment* moment = FindMoment(report.sounds, name);
        if (!moment || moment->rmsPerSecond.empty())
            return -1.0;
        double sum = 0;
        for (double rms : moment->rmsPerSecond)
            sum += rms;
        return sum / moment->rmsPerSecond.size();
    };
    // The brook under them is quieter than a stride: over two seconds the
    // loudest stride stands for the steps, where the loudness of the
    // seconds is mostly the brook's.
    Expect(peak("steps-near") > 1.3 * peak("steps-far"), "the villager's steps were not louder from nearer",
           faults);
    Expect(peak("walking") > 1.2 * peak("steps-far"), "the hero's steps were not heard while walking", faults);
    Expect(loudness("vale") > 1.5 * loudness("steps-near"), "the vale's music was not heard in the world", faults);
    Expect(peak("muted") >= 0 && peak("muted") < 0.001, "sound was heard after the sound was muted", faults);
}

const SessionPicture* PictureAt(const SessionReport& report, const std::string& name)
{
    for (const SessionPicture& picture : report.pictures)
        if (picture.name == name && !picture.path.empty())
            return &picture;
    return nullptr;
}

// A part of a picture: columns left to right - 1, rows top to bottom - 1.
struct PictureArea {
    int32_t left, top, right, bottom;
};

Picture Cropped(const Picture& picture, const PictureArea& area)
{
    Picture part;
    part.width = area.right - area.left;
    part.height = area.bottom - area.top;
    for (int32_t row = area.top; row < area.bottom; ++row) {
        const auto start = picture.bgr.begin() + 3 * (long(row) * picture.width + area.left);
        part.bgr.insert(part.bgr.end(), start, start + 3 * part.width);
    }
    return part;
}

// Pixels in which two of the report's pictures differ, in the area given
// or in the whole; -1 when either is missing.
long PicturesDiffer(const SessionReport& report, const std::string& a, const std::string& b,
                    std::optional<PictureArea> area = std::nullopt)
{
    const SessionPicture* first = PictureAt(report, a);
    const SessionPicture* second = PictureAt(report, b);
    Picture one, two;
    // A client's shot, or a picture taken from the screen.
    const auto read = [](const SessionPicture* picture, Picture& into) {
        const std::string bytes = ReadSessionFile(picture->path);
        return ReadShot(bytes, into) || ReadPng(bytes, into);
    };
    if (!first || !second || !read(first, one) || !read(second, two))
        return -1;
    if (area && one.width >= area->right && one.height >= area->bottom && two.width >= area->right
        && two.height >= area->bottom)
        return DifferingPixels(Cropped(one, *area), Cropped(two, *area));
    return area ? -1 : DifferingPixels(one, two);
}

// The editor raised a hill, undid it and raised it again, painted, and saved
// the world and a new package; the second start loaded the saved terrain.
void CheckEditor(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    ExpectClientEndedWell(report, faults);
    Expect(report.againCode == 0, "the editor's second start ended with " + std::to_string(report.againCode)
               + ", not 0", faults);
    ExpectNoErrorLines("the editor's second start", report.againLog, faults);
    Expect(fs::exists(report.game / "Packages" / "sm_rocks"), "the new package sm_rocks was not saved", faults);

    const fs::path terrain = fs::path("Resource") / "Terrain" / "samplevale";
    const TerrainChange change
        = CompareTerrain(ReadTerrainFolder(report.sample / terrain), ReadTerrainFolder(report.game / terrain));
    for (const std::string& name : change.unmatched)
        faults.push_back("the saved terrain file " + name + " does not match the sample's in its vertices");
    // Two strokes of 30 frames at strength 4 with one undone between: the
    // hill's top rose by 4 world units (2 cells), nothing sank.
    Expect(change.raised > 10 && change.highest > 1.5f,
           "the saved terrain holds no raised hill (" + std::to_string(change.raised) + " vertices raised, at most "
               + std::to_string(change.highest) + " cells)", faults);
    Expect(change.lowered == 0, std::to_string(change.lowered) + " vertices of the saved terrain sank", faults);
    Expect(change.repainted > 0, "the saved terrain holds no painted layer", faults);

    // The rock the create-actor dialog placed ten units below the camera,
    // on the grass at (15, -4), with the standing stone's mesh.
    const SavedActor rock = ReadSavedActor(report.game, "samplevale.Boulder");
    Expect(rock.found && rock.className == "KActor", "the saved level holds no actor samplevale.Boulder", faults);
    Expect(rock.geom == "samplevale.Stone", "the saved Boulder's mesh is \"" + rock.geom + "\", not samplevale.Stone",
           faults);
    Expect(std::fabs(rock.x - 15) < 0.01f && std::fabs(rock.y + 4) < 0.01f && std::fabs(rock.z - 0.95f) < 0.01f,
           "the saved Boulder stands at (" + std::to_string(rock.x) + ", " + std::to_string(rock.y) + ", "
               + std::to_string(rock.z) + "), not on the grass at (15, -4, 0.95)", faults);
    Expect(rock.scale == 1, "the saved Boulder is drawn at scale " + std::to_string(rock.scale) + ", not 1", faults);

    // The undo took the stroke back, and the world loaded again looks as it
    // was saved: the same heights from the same camera.
    const long pixels = 1024L * 768L;
    const long undone = PicturesDiffer(report, "brush", "undone");
    Expect(undone >= 0 && undone < pixels / 100, "the undone stroke still shows (" + std::to_string(undone)
               + " pixels differ from the level before it)", faults);
    const long raised = PicturesDiffer(report, "brush", "raised");
    Expect(raised > pixels / 50, "the raised hill does not show (" + std::to_string(raised) + " pixels)", faults);
    const long reloaded = PicturesDiffer(report, "saved", "reloaded");
    Expect(reloaded >= 0 && reloaded < pixels / 100, "the world loaded again differs from the saved one in "
               + std::to_string(reloaded) + " pixels", faults);
    // From the starting camera the rock stands in the grass below the pool,
    // where the opened level shows only grass.
    const PictureArea rockArea { 648, 536, 728, 664 };
    for (const char* moment : { "placed", "reloaded" }) {
        const long rockPixels = PicturesDiffer(report, "opened", moment, rockArea);
        Expect(rockPixels > 1280, std::string("the placed rock does not show in the picture at ") + moment + " ("
                   + std::to_string(rockPixels) + " pixels differ from the opened level's grass)", faults);
    }
}

// Pixels of a picture's area in which green leads: grass.
long GrassPixels(const SessionReport& report, const std::string& name, const PictureArea& area)
{
    const SessionPicture* kept = PictureAt(report, name);
    Picture picture;
    if (!kept || !ReadShot(ReadSessionFile(kept->path), picture) || picture.width < area.right
        || picture.height < area.bottom)
        return -1;
    const Picture part = Cropped(picture, area);
    long grass = 0;
    for (size_t i = 0; i + 2 < part.bgr.size(); i += 3)
        grass += part.bgr[i + 1] > part.bgr[i] && part.bgr[i + 1] > part.bgr[i + 2];
    return grass;
}

// The viewer showed the hero walking on its stage (the two walk pictures
// differ where the legs swing, grass lies under the hero's feet), then the
// other action, and a drag turned the camera round the hero.
void CheckActorViewer(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    ExpectClientEndedWell(report, faults);
    // The hero stands in the middle, the camera level with its middle: the
    // band below its feet is the stage's grass, not the sky's haze.
    const PictureArea belowTheFeet { 0, 448, 1024, 672 };
    const long grass = GrassPixels(report, "walk", belowTheFeet);
    Expect(grass > 1024L * 224 * 9 / 10, "the hero does not stand on the stage's grass (" + std::to_string(grass)
               + " grass pixels below its feet)", faults);
    const long walked = PicturesDiffer(report, "walk", "walk-later");
    Expect(walked > 128, "the hero did not walk between the two walk pictures (" + std::to_string(walked)
               + " pixels differ)", faults);
    const long changed = PicturesDiffer(report, "walk-later", "stand");
    Expect(changed > 512, "choosing the next action changed nothing (" + std::to_string(changed) + " pixels)",
           faults);
    // The hero seen from its side: its figure, where the picture before the
    // drag showed its back, differs, and the stage's grass still lies below.
    const PictureArea hero { 464, 320, 560, 448 };
    const long turned = PicturesDiffer(report, "stand", "turned", hero);
    Expect(turned > 768, "the drag did not turn the camera round the hero (" + std::to_string(turned)
               + " pixels of the hero differ)", faults);
    const long grassTurned = GrassPixels(report, "turned", belowTheFeet);
    Expect(grassTurned > 1024L * 224 * 9 / 10, "after the drag the camera does not look at the hero on its stage ("
               + std::to_string(grassTurned) + " grass pixels below its feet)", faults);
}

// The grave key opened the console over the editor with the typed line on
// its blue bar; Enter ran it (the camera moved), and the "shot" and "exit"
// typed after it ran too.
void CheckConsole(const SessionReport& report, const SessionLauncher&, std::vector<std::string>& faults)
{
    ExpectClientEndedWell(report, faults);
    const SessionPicture* typed = PictureAt(report, "screen-typed");
    Picture picture;
    Expect(typed && ReadPng(ReadSessionFile(typed->path), picture), "no picture of the typed console line", faults);
    if (picture.width > 0) {
        // The input bar: opaque blue along the bottom of the window.
        long blue = 0;
        for (int32_t row = picture.height - 8; row < picture.height; ++row)
            for (int32_t column = 0; column < picture.width; ++column) {
                const size_t at = 3 * (size_t(row) * size_t(picture.width) + size_t(column));
                blue += picture.bgr[at] > 200 && picture.bgr[at + 1] < 60 && picture.bgr[at + 2] < 60;
            }
        Expect(blue > picture.width * 4, "the grave key did not open the console's input bar (" + std::to_string(blue)
                   + " blue pixels at the bottom)", faults);
    }
    Expect(PictureAt(report, "moved") != nullptr, "the typed \"shot\" took no picture", faults);
    const long moved = PicturesDiffer(report, "screen-typed", "moved", PictureArea { 0, 0, 640, 400 });
    Expect(moved > 640L * 400 / 4, "the typed \"movecam\" did not move the camera (" + std::to_string(moved)
               + " pixels differ)", faults);
}

// The session as the person at the launcher, on the sample's own settings
// (their port changed): the update installed, the client started with the
// launcher's command line, Talvor's window shown and, closed by its close
// button, the client ended with 0, and the game server and the member site
// ended with it.
void CheckLauncherByHand(const SessionReport& report, const SessionLauncher& launcher,
                         std::vector<std::string>& faults)
{
    ExpectUpdateInstalled(report, faults);
    Expect(report.clientCommandLine == launcher.ClientCommandLine(),
           "the launcher started the client with another command line than its own", faults);
    ExpectNoErrorLines("the launcher", report.launcherLog, faults);
    Expect(PictureAt(report, "screen-talvor") != nullptr, "Talvor showed no window", faults);
    ExpectClientEndedWell(report, faults);
    Expect(report.serversEndSeconds >= 0 && report.serversEndSeconds < 10,
           "the game server and the member site did not end within 10 s of Talvor's end ("
               + std::to_string(report.serversEndSeconds) + " s)", faults);
    Expect(!report.siteAnswersAfterEnd, "the member site still took connections after it ended", faults);
}

// One "memory" line of the client's log: what the process held then.
struct MemorySample {
    std::string phase;
    double seconds { 0 };
    // heap, resident, device bytes; then objects, names, cached, textures,
    // surfaces, buffers.
    std::vector<double> bytes;
    std::vector<long> counts;
    // Device objects made so far.
    long made { 0 };
};

std::vector<MemorySample> MemorySamples(const std::string& log)
{
    static const std::regex line("Memory \\(([a-z]+)\\) at frame [0-9]+, ([0-9.]+) s: heap ([0-9]+), resident "
                                 "([0-9]+), objects ([0-9]+), names ([0-9]+), cached ([0-9]+), textures ([0-9]+), "
                                 "surfaces ([0-9]+), buffers ([0-9]+), made ([0-9]+), device bytes ([0-9]+)");
    std::vector<MemorySample> samples;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        const std::smatch& found = *it;
        MemorySample sample;
        sample.phase = found[1];
        sample.seconds = std::stod(found[2]);
        sample.bytes = { std::stod(found[3]), std::stod(found[4]), std::stod(found[12]) };
        for (int i = 5; i <= 10; ++i)
            sample.counts.push_back(std::stol(found[i]));
        sample.made = std::stol(found[11]);
        samples.push_back(sample);
    }
    return samples;
}

// Left standing at the login screen and then in the world, the client holds
// no more after the first minute of each than it did at its end: no more
// objects, names or device resources (two of each may come and go), heap
// and device bytes within 2 % and a megabyte, the resident size within 5 %;
// and it makes hardly any device object again (what it draws stays made).
void CheckIdle(const SessionReport& report, const SessionLauncher& launcher, std::vector<std::string>& faults)
{
    CheckPlay(report, launcher, faults);
    const std::vector<MemorySample> samples = MemorySamples(report.clientLog);
    static const char* const kBytes[] = { "heap bytes", "resident bytes", "device bytes" };
    static const char* const kCounts[] = { "objects", "names", "cached resources", "textures", "surfaces", "buffers" };
    for (const char* phase : { "login", "world" }) {
        std::vector<MemorySample> seen;
        for (const MemorySample& sample : samples)
            if (sample.phase == phase)
                seen.push_back(sample);
        const MemorySample* settled = nullptr;
        for (const MemorySample& sample : seen)
            if (!settled && sample.seconds >= seen.front().seconds + 60)
                settled = &sample;
        if (!settled || settled == &seen.back()) {
            faults.push_back(std::string("the client's log has too few memory lines of the ") + phase
                             + " for a minute and more");
            continue;
        }
        for (const MemorySample* later = settled + 1; later <= &seen.back(); ++later) {
            for (size_t i = 0; i < later->bytes.size(); ++i) {
                const double bound = i == 1 ? settled->bytes[i] * 1.05 : settled->bytes[i] * 1.02 + 1048576;
                Expect(later->bytes[i] <= bound, std::string("the ") + kBytes[i] + " of the " + phase + " grew from "
                           + std::to_string(long(settled->bytes[i])) + " at " + std::to_string(long(settled->seconds))
                           + " s to " + std::to_string(long(later->bytes[i])) + " at "
                           + std::to_string(long(later->seconds)) + " s", faults);
            }
            for (size_t i = 0; i < later->counts.size(); ++i)
                Expect(later->counts[i] <= settled->counts[i] + 2, std::string("the ") + kCounts[i] + " of the "
                           + phase + " grew from " + std::to_string(settled->counts[i]) + " at "
                           + std::to_string(long(settled->seconds)) + " s to " + std::to_string(later->counts[i])
                           + " at " + std::to_string(long(later->seconds)) + " s", faults);
        }
        Expect(seen.back().made - settled->made <= 8, std::string("the render device made ")
                   + std::to_string(seen.back().made - settled->made) + " objects in the " + phase + " after "
                   + std::to_string(long(settled->seconds)) + " s", faults);
    }
}

const SessionCase kCases[] = {
    { "play", true, false, false, "play.server", "play.feed",
      { "login", "logging-in", "selection", "entering", "world", "target", "map", "walked", "turned", "walked-on", "typing", "said",
        "struck" }, 180,
      CheckPlay },
    { "wrong-key", false, false, true, "wrong-key.server", "wrong-key.feed", { "login" }, 120, CheckWrongKey },
    { "server-closes", false, false, false, "server-closes.server", "server-closes.feed", { "closed" }, 120,
      CheckServerCloses },
    { "hang-up", false, false, false, "hang-up.server", "hang-up.feed", { "hung-up" }, 120, CheckHangUp },
    { "corrupt-update", true, true, false, "", "play.feed", {}, 60, CheckCorruptUpdate },
    // On a busy machine the standing stone beside the embers comes out shaded
    // differently over up to 1.2 % of the creation's picture.
    { "create", false, false, false, "create.server", "create.feed", { "creation", "selection", "world" }, 180,
      CheckPlay, {}, "", {}, "", false, false, 0, "", 0.02 },
    // The by-hand world, left alone for half a minute: its people stand;
    // then the system menu, and its Quit ends the game.
    { "stand", false, false, false, "by-hand.server", "stand.feed", { "arrived", "later", "menu" }, 180, CheckPlay },
    // No feed and no time bound but the server's: the player plays.
    { "by-hand", false, false, false, "by-hand.server", "", {}, kByHandSeconds, CheckByHand },
    // The same through the launcher, which the person works too.
    { "launcher", true, false, false, "by-hand.server", "", {}, kByHandSeconds, CheckByHand, {}, "", {}, "", true },
    // The same with the session as the person, as far as Talvor's window.
    { "launcher-by-hand", true, false, false, "by-hand.server", "", {}, 120, CheckLauncherByHand, {}, "", {}, "", true,
      false, 0, "", 0.01, true },
    { "sound", true, false, false, "sound.server", "sound.feed", {}, 180, CheckSound,
      // The click of Enter and the walk are heard over their frames, shot
      // to shot: each frame runs 1/30 s of game time however long it takes
      // on the clock, so the click (a frame after the key) and both of the
      // hero's strides (a quarter and three quarters into the walk's second)
      // fall in them on any machine. Enter's answer brings in the
      // selection's vale beside the click, no louder than the music. The
      // villager's steps are heard over whole strides (2.75 s leave room
      // for two seconds from a quarter before the first).
      { "login", "click#", "", "steps-far~", "", "walking#", "steps-near~", "", "vale", "", "muted" } },
    { "editor", false, false, false, "", "editor.feed",
      { "opened", "minimap", "brush", "raised", "undone", "redone", "painted", "create-actor", "placed", "file-menu",
        "saved" }, 120, CheckEditor,
      {}, "editor-reload.feed", { "reloaded" } },
    { "actor-viewer", false, false, false, "", "actor-viewer.feed", { "walk", "walk-later", "stand", "turned" }, 120,
      CheckActorViewer, {}, "", {}, "ActorViewer" },
    { "console", false, false, false, "", "console.feed", { "moved" }, 120, CheckConsole, {}, "", {}, "", false,
      true },
    // The server waits while the player stands: through the whole run.
    // Its memory is the client's own: freed blocks are not held back long.
    { "idle", false, false, false, "by-hand.server", "idle.feed", {}, 600, CheckIdle, {}, "", {}, "", false, false, 600,
      "quarantine_size_mb=4" },
};

} // namespace

const SessionCase* FindSessionCase(const std::string& name)
{
    for (const SessionCase& scenario : kCases) {
        if (name == scenario.name)
            return &scenario;
    }
    return nullptr;
}

std::string SessionCaseNames()
{
    std::string names;
    for (const SessionCase& scenario : kCases)
        names += (names.empty() ? "" : "|") + std::string(scenario.name);
    return names;
}

std::vector<std::string> ErrorLines(const std::string& log)
{
    static const std::regex error("error|fail|fatal|cannot|could not|can't", std::regex::icase);
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (std::regex_search(line, error))
            lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> CheckSession(const SessionCase& scenario, const SessionReport& report,
                                      const SessionLauncher& launcher)
{
    std::vector<std::string> faults;
    // A person may close the launcher without playing.
    if (scenario.personAtLauncher && !scenario.sessionIsPerson)
        return faults;
    // The launcher ends with 1 once it started the client; a failed update
    // ends its run with 0 after the message.
    const int launcherCode = scenario.corruptUpdate ? 0 : 1;
    if (report.throughLauncher)
        Expect(report.launcherCode == launcherCode, "the launcher ended with " + std::to_string(report.launcherCode)
                   + ", not " + std::to_string(launcherCode), faults);
    if (!report.throughLauncher || !scenario.corruptUpdate)
        Expect(report.client.Started(), "the client did not start", faults);
    scenario.check(report, launcher, faults);
    return faults;
}

void PrintSession(const SessionCase& scenario, const SessionReport& report, const std::vector<std::string>& faults)
{
    printf("Session \"%s\" ran in %.1f s in %s\n", scenario.name, report.seconds, report.work.c_str());
    if (report.throughLauncher)
        printf("  launcher: exit code %d%s, log %s\n", report.launcherCode,
               report.client.Started() ? ", started the client" : "", (report.game / "log1.txt").c_str());
    if (report.downloadHeldSeconds >= 0)
        printf("  the update's download was held halfway for %.1f s\n", report.downloadHeldSeconds);
    for (const std::string& message : report.launcherMessages)
        printf("  launcher message: %s\n", message.c_str());
    if (report.client.Started())
        printf("  client: exit code %d, log %s\n", report.clientCode, (report.game / "Talvor.ef").c_str());
    if (report.serverCode != -1 || !report.serverLog.empty())
        printf("  game server: exit code %d, log %s\n", report.serverCode, (report.work / "server.log").c_str());
    if (report.serversEndSeconds >= 0)
        printf("  the game server and the member site ended %.1f s after the player left\n", report.serversEndSeconds);
    for (const SessionPicture& picture : report.pictures)
        printf("  picture at %s: %s\n", picture.name.c_str(), picture.path.empty() ? "(none)" : picture.path.c_str());
    if (!report.recording.empty())
        printf("  sound: %s\n", report.recording.c_str());
    for (const SoundMoment& moment : report.sounds)
        printf("  sound at %s", SoundSummaryText({ moment }).c_str());
    std::istringstream log(report.clientLog);
    for (std::string line; std::getline(log, line);)
        if (line.rfind("Memory (", 0) == 0)
            printf("  %s\n", line.substr(0, line.find_last_not_of('\r') + 1).c_str());
    for (const std::string& fault : faults)
        printf("FAULT: %s\n", fault.c_str());
    fflush(stdout);
}

std::string ReadSessionFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteSessionFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string FillIn(std::string text, const std::map<std::string, std::string>& values)
{
    for (const auto& [name, value] : values) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    }
    return text;
}

void ChangeClientKeys(const fs::path& configuration)
{
    std::string text = ReadSessionFile(configuration);
    static const std::regex sendKey("SendKey=[0-9a-fA-F]+");
    WriteSessionFile(configuration, std::regex_replace(text, sendKey, "SendKey=0123456789abcdef"));
}
