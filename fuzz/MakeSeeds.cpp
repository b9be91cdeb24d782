// Writes the seed inputs of the fuzz targets with the project's own writers:
// a package saved by the package writer (and the same file in the two older
// header versions the reader takes), key=value files and their scrambled
// twins, images as the decoder tests build them, an object text export and
// the property paths of a walk.
//
//     make_fuzz_seeds <folder>      # writes <folder>/<target>/<seed>

#include "AccountList.h"
#include "EveryTableSample.h"
#include "ClientStart.h"
#include "ClientState.h"
#include "FuzzSupport.h"
#include "gfx/GfxImageFile.h"
#include "ImageFiles.h"
#include "KConfig.h"
#include "KFileArchive.h"
#include "KFileHelpers.h"
#include "KTableFileImage.h"
#include "KGeomArrays.h"
#include "KImageDecode.h"
#include "KObjectManager.h"
#include "KObjectText.h"
#include "KPackage.h"
#include "KPackageFile.h"
#include "KProperty.h"
#include "KTerrainTile.h"
#include "KAesCipher.h"
#include "LauncherContext.h"
#include "LoopbackGameServer.h"
#include "MemoryFiles.h"
#include "NetFrameKeys.h"
#include "NetMessage.h"
#include "PathMapInputs.h"
#include "PlatProfile.h"
#include "PngBytes.h"
#include "SoundRecording.h"
#include "TableLoaders.h"
#include "TcpConnection.h"
#include "ScriptArchive.h"
#include "TestZip.h"
#include "UpdatePlacing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Root of the output tree. main sets it once, before the first seed function runs, and WriteSeed
// puts each target's folder below it. It is stored as an absolute path, so a change of the working
// directory later in the run cannot move the output.
fs::path gOut;

// The play message seeds' bodies, in the order written, for the runs of the
// play sequence target.
std::vector<Bytes> gPlayBodies;

// All seeds end up here, the text ones through the overload below. A file already there under the
// same name is replaced, so a second run into the same folder refreshes the seeds rather than
// adding to them. The seed name is the file name as given, including an ending such as ".wav".
void WriteSeed(const char* target, const char* name, const Bytes& bytes)
{
    // Compared as a string_view because comparing two char pointers would compare addresses. The
    // body is kept as well as written, since PlaySequenceSeeds builds its runs from these bodies.
    // A play message seed written after PlaySequenceSeeds has run would therefore be missing from
    // the runs.
    if (std::string_view(target) == "play_message_fuzzer")
        gPlayBodies.push_back(bytes);
    fs::path folder = gOut / target;
    // Does nothing when the folder exists, so the functions that share a target can run in
    // whichever order.
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
}

void WriteSeed(const char* target, const char* name, const std::string& text)
{
    // Copies by iterator and not as a C string, so zero bytes inside the text survive. Several
    // seeds depend on that: the server scripts have a zero between script and body, and some
    // switch bytes are zero.
    WriteSeed(target, name, Bytes(text.begin(), text.end()));
}

// Reads back what the project's writers put into the in-memory file store. The result is a copy,
// so it does not depend on what later happens to the stored file. A path that was not written
// gives an empty vector, and then an empty seed, not an error.
Bytes MemoryFile(const char* path)
{
    const std::vector<uint8_t>* bytes = FuzzFiles().Get(path);
    return bytes ? *bytes : Bytes();
}

// Two things and a base with a value of every kind, referring to each other.
KArray<KObject*> MakeObjects(KPackage* package)
{
    // All three objects exist before a field is set, because they refer to each other in a ring:
    // "first" points to "base" and holds "second" in its skins, "second" points back to "first"
    // and also to itself. A reader has to cope with references to objects it has not filled yet.
    auto* first = static_cast<FuzzThing*>(CreateObject(&FuzzThing::StaticClass(), "first", nullptr, package));
    auto* second = static_cast<FuzzThing*>(CreateObject(&FuzzThing::StaticClass(), "second", nullptr, package));
    auto* base = static_cast<FuzzBase*>(CreateObject(&FuzzBase::StaticClass(), "base", nullptr, package));
    first->count = 7;
    first->speed = 1.5f;
    first->label = "door";
    first->tag = KName::FromText("Tag");
    first->target = base;
    first->enabled = true;
    first->kind = &FuzzThing::StaticClass();
    first->layer = 2;
    first->camLocation = { 1, 2, 3 };
    // Gives ints -5, 5 and 15, an empty label between two filled ones, and the name "none" ahead
    // of an ordinary one, so the array elements include the empty and special values and not only
    // plain ones.
    for (int32_t i = 0; i < 3; ++i) {
        first->ints.Push(i * 10 - 5);
        first->vecs.Push(FuzzVector { float(i), 0.5f, -1 });
        first->labels.Push(KString(i == 1 ? "" : "text"));
        first->names.Push(KName::FromText(i == 0 ? "none" : "Name"));
    }
    // The null between two objects checks that an empty reference keeps its place in an array:
    // "second" must come back at index 2, not 1.
    first->skins.Push(base);
    first->skins.Push(nullptr);
    first->skins.Push(second);
    // The pointer returned for slice 0 is used only up to the next InsertOne, so it does not
    // matter whether that call moves the elements. Slice 1 stays as InsertOne made it, which gives
    // one filled and one default struct in the same array.
    FuzzSlice* slice = first->daySlice.InsertOne(0);
    slice->fogStart = 0.25f;
    slice->id = 4;
    slice->points.Push(FuzzVector { 9, 8, 7 });
    slice->note = "fog";
    first->daySlice.InsertOne(1);
    second->baseValue = -3;
    second->baseRef = first;
    second->target = second;
    second->ints.Push(1);
    base->baseValue = 100;
    // The order is relied on: ObjectTextSeeds walks objects[0] and needs it to be "first", the one
    // with the filled arrays.
    KArray<KObject*> objects;
    objects.Push(first);
    objects.Push(second);
    objects.Push(base);
    return objects;
}

void PackageSeeds()
{
    // One saved package is the source of all three versions. The current file is taken apart by
    // offset, its index block is brought to plain bytes, and the two older forms are put together
    // from those, so the three seeds describe the same objects.
    KPackage* package = CreatePackage("seed", "");
    MakeObjects(package);
    package->Save();
    Bytes v3 = MemoryFile("pkg\\seed");
    WriteSeed("package_fuzzer", "saved-v3", v3);

    // The same file as version 2.0: the header text and the block's transform
    // differ, the layout does not.
    Bytes v2 = v3;
    // The offsets used from here on: 2 bytes, 23 bytes of header text from 2 to 24, a
    // little-endian block length from 25 to 28, and the transformed index block from 29. The data
    // blocks start at 29 + length. The older header text must fill exactly the same 23 bytes, or
    // the length behind it would be damaged.
    std::memcpy(&v2[2], kPackageHeaderV2, 23);
    uint32_t length = uint32_t(v2[25]) | uint32_t(v2[26]) << 8 | uint32_t(v2[27]) << 16 | uint32_t(v2[28]) << 24;
    // Works in place, and so does ScrambleBytes below. The plain copy has to be taken between the
    // two calls: before the first the block still has the newer transform, after the second it has
    // the older one.
    UndoPackageHeaderTransform(&v2[29], int32_t(length), PackageVersion::V3);
    Bytes plain(v2.begin() + 29, v2.begin() + 29 + length);
    ScrambleBytes(&v2[29], int32_t(length));
    WriteSeed("package_fuzzer", "saved-v2", v2);

    // Version 1.0: the index straight after the header text, no tag, no
    // length; the data blocks follow at their recorded offsets.
    KMap<KString, PackageIndexEntry> index;
    // The tag and the three numbers are read only to bring the reader to the index behind them;
    // their values are not used again. They must be read in the same order and widths as they were
    // saved, or the index would be parsed from the wrong byte.
    KMemoryReader reader(plain.data(), int32_t(plain.size()));
    KString tag;
    uint32_t first = 0;
    uint8_t second = 0;
    float third = 0;
    ArchiveString(reader, tag);
    ArchiveU32(reader, first);
    ArchiveU8(reader, second);
    ArchiveU32(reader, third);
    (void)ArchivePackageIndex(reader, index, int32_t(v3.size()));
    // A trial write that only measures how long the version 1.0 header and index are. The index it
    // writes still has the old offsets.
    KMemoryWriter counter;
    KString header(kPackageHeaderV1);
    ArchiveString(counter, header);
    (void)ArchivePackageIndex(counter, index, 0);
    // The distance the data blocks move. If the new header and index take 200 bytes and the old
    // block ended at 230, the shift is -30 and data recorded at 230 is now expected at 200. This
    // holds only while an index entry takes the same number of bytes whatever its offset is.
    int32_t shift = counter.Tell() - int32_t(29 + length);
    for (auto& node : index)
        node.value.offset += shift;
    // The second write, now with the corrected offsets, is the one that goes into the file.
    KMemoryWriter v1Writer;
    ArchiveString(v1Writer, header);
    (void)ArchivePackageIndex(v1Writer, index, 0);
    KArray<uint8_t> v1;
    GetMemoryWriterBytes(&v1Writer, v1);
    Bytes v1File(v1.begin(), v1.end());
    // The data blocks are copied unchanged from behind the old index. They must follow the new
    // index directly, since the shift above was computed for exactly that place.
    v1File.insert(v1File.end(), v3.begin() + 29 + length, v3.end());
    WriteSeed("package_fuzzer", "saved-v1", v1File);
    // The objects and the package are dropped before the next function starts; ObjectTextSeeds
    // creates a package of the same name again.
    ForgetFuzzState();
}

void ConfigSeeds()
{
    // Mixes ordinary settings with lines that a reader can take in more than one way: a value that
    // holds "=" and outer blanks, a section name with blanks inside its brackets, a commented
    // setting, a section without its closing bracket and a line without a key.
    const char* ini = "[Zenthor]\r\nEngine=Zenthor.KEngine\r\nLevel = Start = here \r\nActorEditor=True\r\n"
                      "\r\n[ObjectMgr]\r\nPkgRootDir=Packages\r\n[VERSION]\r\nver=1.0.3\r\nbuild=57\r\n"
                      "[ Zenthor ]\r\n;x=1\r\n[broken\r\n=value\r\n";
    WriteSeed("config_fuzzer", "main-ini", std::string(ini));
    // The key "b" appears twice, once with an empty value and once with a value that itself
    // contains " = ", so the seed shows how repeated keys and the first separator are handled.
    KArray<KKeyValue> pairs;
    pairs.Push(KKeyValue { "camLocation.x", "1.500000" });
    pairs.Push(KKeyValue { "daySlice[0].fogStart", "2" });
    pairs.Push(KKeyValue { "b", "" });
    pairs.Push(KKeyValue { "b", "c = d" });
    (void)WriteKeyValueFile("client.ini", pairs);
    WriteSeed("config_fuzzer", "key-value", MemoryFile("client.ini"));
    // The scrambled twin is made from the text read back out of "client.ini", not from the pairs,
    // so both seeds carry the same text and differ only in the scrambling.
    KString text;
    (void)ReadTextFile("client.ini", text);
    (void)SaveScrambledText("client.ecf", text);
    WriteSeed("config_fuzzer", "key-value-scrambled", MemoryFile("client.ecf"));
    ForgetFuzzState();
}

void ImageSeeds()
{
    using namespace image_files;
    WriteSeed("image_fuzzer", "bmp-2x2", MakeBmp(2, 2, { kBlack, kWhite, kWhite, Rgb { 1, 2, 3 } }));
    // Type 2 is uncompressed colour. The 16 bytes that follow are 2 x 2 pixels of four bytes each,
    // with the values 1, 17, 33 up to 241, so swapped channels or rows would show.
    Bytes raw = MakeTgaHeader(2, 2, 2);
    for (int i = 0; i < 16; ++i)
        raw.push_back(uint8_t(i * 16 + 1));
    WriteSeed("image_fuzzer", "tga-raw", raw);
    // Type 10 is run-length coded colour. The byte 0x85 has its high bit set and means 5 + 1 = 6
    // repeats of the one pixel behind it; 0x01 means 1 + 1 = 2 pixels written out. Together that
    // is 8 pixels, exactly the 4 x 2 of the header.
    Bytes rle = MakeTgaHeader(10, 4, 2);
    Append(rle, { 0x85, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9, 10, 11, 12 });
    WriteSeed("image_fuzzer", "tga-rle", rle);
    // The last argument is the size of the pixel data. DXT1 uses 8 bytes for a block of 4 x 4
    // pixels: the 8 x 8 level has four blocks and takes 32, and the levels 4 x 4, 2 x 2 and 1 x 1
    // still need a whole block of 8 each.
    WriteSeed("image_fuzzer", "dds-dxt1", MakeDds("DXT1", 8, 8, 4, 32 + 8 + 8 + 8));
    // DXT5 and DXT3 blocks take 16 bytes, so 4 x 8 pixels are two blocks, 32 bytes, and the 4 x 4
    // picture below is a single block of 16.
    WriteSeed("image_fuzzer", "dds-dxt5", MakeDds("DXT5", 4, 8, 0, 32));
    WriteSeed("image_fuzzer", "dds-dxt3", MakeDds("DXT3", 4, 4, 1, 16));
}

void SoundSeeds()
{
    using sound_recording::WavFile;
    WriteSeed("sound_file_fuzzer", "sine-mono.wav", sound_recording::SineWav(0.5f, 0.002f));
    // The samples are interleaved by channel: six values in two channels are three moments of
    // sound, and the eight values of the next seed in four channels are two.
    WriteSeed("sound_file_fuzzer", "stereo.wav", WavFile(2, 22050, { 100, -100, 2000, -2000, 30000, -30000 }));
    WriteSeed("sound_file_fuzzer", "four-channels.wav", WavFile(4, 8000, { 1, 2, 3, 4, -5, -6, -7, -8 }));
}

void PngSeeds()
{
    WriteSeed("png_fuzzer", "grey-2x2", MakePng(2, 2));
    WriteSeed("png_fuzzer", "clear-1x1", MakePng(1, 1, 0x00FFFFFFu));
    WriteSeed("png_fuzzer", "code-91x31", MakePng(91, 31, 0xFF2040C0u));
}

void ObjectTextSeeds()
{
    KPackage* package = CreatePackage("seed", "");
    KArray<KObject*> objects = MakeObjects(package);
    ObjectTextList list;
    // Pairs each object with the name it is to be exported under. The names stay empty for the
    // first export; only entry 0 gets one of its own for the second, so the two seeds differ by
    // that one naming.
    for (KObject* object : objects)
        list.entries.Push(ObjectTextEntry { "", object });
    KString text;
    ExportObjectsText(list, text);
    WriteSeed("object_text_fuzzer", "export", std::string(text.Text()));
    list.entries[0].name = "renamed";
    ExportObjectsText(list, text);
    WriteSeed("object_text_fuzzer", "export-renamed", std::string(text.Text()));
    // Written by hand because the exporter would not produce it: an object filled on its opening
    // line, an array line without an index beside one with an index, a second object of the same
    // name with an empty body, and a class that does not exist.
    WriteSeed("object_text_fuzzer", "loose",
              std::string("FuzzThing a { count = 3\r\n\r\n ints=2\r\n ints[1]=9\r\n}\r\nFuzzThing a\r\n{\r\n}\r\n"
                          "FuzzBase b {\r\nbaseRef=a\r\n}\r\nNoClass c {\r\n}\r\n"));

    // The walk's paths and values, as "client.ini" holds them.
    std::string lines;
    // Walks the object with the filled arrays, so the paths include indexed and nested ones. Each
    // step gives one "path=value" line, the value in the text form its property writes for itself.
    KPropertyIterator walk(objects[0], nullptr);
    KString path;
    KString value;
    while (walk.Next()) {
        walk.CurrentPath(path);
        walk.CurrentProperty()->ToText(walk.CurrentData(), value);
        lines += std::string(path.Text()) + "=" + value.Text() + "\r\n";
    }
    WriteSeed("property_path_fuzzer", "walk", lines);
    // Indices one past what the walked object holds: its vecs end at 2 and its daySlice at 1. The
    // second line goes further and names a point inside the slice that would have to be made
    // first.
    WriteSeed("property_path_fuzzer", "grow", std::string("vecs[3].y=2\r\ndaySlice[2].points[1].z=1\r\nints=5\r\n"
                                                          "labels[1]=x\r\nnames[0]=None\r\nkind=FuzzBase\r\n"));
    ForgetFuzzState();
}

void TokenSeeds()
{
    WriteSeed("token_fuzzer", "command", std::string(".set none.thing count 5\r\n  \t abc def\r\n"));
    // Holds three quotation marks, so one of them has no partner, and a number with letters
    // directly behind it.
    WriteSeed("token_fuzzer", "quoted", std::string("\"-server=\"Main One\" -id=12abc TRUE yes\r\n\r\nrun x"));
    // Besides the empty line and the line without a key, the end matters here: a line feed without
    // a carriage return, and a last line that is not closed at all.
    WriteSeed("token_fuzzer", "lines", std::string("a\r\n\r\nb\r\nkey  =  value = more\r\n=x\r\nabc\ndef"));
}

// Server frames as the game connection reads them: bodies written with the
// message writer, scrambled with the connection's own scrambler. The first
// byte of a seed is the fuzz target's arrival switch.
Bytes ServerFrames(uint8_t arrival, const std::vector<NetMessage*>& messages)
{
    Bytes stream { arrival };
    for (NetMessage* message : messages) {
        // Two bytes of length, low byte first, then the body. The length counts the body with its
        // two-byte id but not itself: a message with one 32-bit field has a body of 6 bytes, so
        // its frame starts with 6, 0 and is 8 bytes long.
        Bytes frame(size_t(message->TotalSize()) + 2);
        frame[0] = uint8_t(message->TotalSize());
        frame[1] = uint8_t(message->TotalSize() >> 8);
        std::memcpy(&frame[2], message->Data(), size_t(message->TotalSize()));
        // The length and the body are scrambled by two separate calls, each starting afresh with
        // the same key. A single call over the whole frame need not give the same bytes, so the
        // two must not be joined.
        ScrambleBytes(frame.data(), 2, FuzzNetKeys().frameKey);
        ScrambleBytes(&frame[2], message->TotalSize(), FuzzNetKeys().frameKey);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

// Fields by value, for the seeds below.
template <typename T, KArchive& (*Write)(KArchive&, T&)>
void Put(NetMessage& message, T value)
{
    // The archive functions take their value by reference, since the same function reads and
    // writes. The by-value parameter gives them something to refer to, so callers can pass
    // literals and expressions.
    Write(message, value);
}
// The value type in the template arguments also picks the matching form of the archive function.
// That is why a float can be written through ArchiveU32 with its bits kept, as Put<float,
// ArchiveU32> does for the critical hit.
constexpr auto PutU8 = Put<uint8_t, ArchiveU8>;
constexpr auto PutU16 = Put<uint16_t, ArchiveU16>;
constexpr auto PutU32 = Put<uint32_t, ArchiveU32>;

void NetFrameSeeds()
{
    NetMessage ping(1210);
    PutU32(ping, 123456u);
    // The leading 2 has to match the two passes of the loop. Behind its id each unit has one entry
    // in the same shape as those of the 920 seed below: how many entries, the index 2, and a
    // one-byte value of 60.
    NetMessage units(TcpConnection::kUnitsInViewId);
    PutU16(units, 2);
    for (uint32_t id : { 7u, 8u }) {
        PutU32(units, id);
        PutU16(units, 1);
        PutU16(units, 2);
        PutU8(units, 60);
    }
    // Sends 15 down to 0, a true permutation in which each of the 16 places occurs once. The
    // WorldListSeeds version of this message deliberately does not have that property.
    NetMessage permute(1111);
    for (uint8_t i = 0; i < 16; ++i)
        PutU8(permute, uint8_t(15 - i));
    NetMessage text(647);
    KString value("\xB5\xE7\xD0\xC5");
    PutU32(text, 3u);
    ArchiveString(text, value);
    // The same few messages appear alone, in a row and repeated. In the second stream the permute
    // message comes last, in the third two more frames follow it. ServerFrames scrambles all of
    // them with the same frame key, whatever a message before them says.
    WriteSeed("net_frame_fuzzer", "one-frame", ServerFrames(0x3F, { &ping }));
    WriteSeed("net_frame_fuzzer", "split-units", ServerFrames(0x00, { &units, &units, &ping, &permute }));
    WriteSeed("net_frame_fuzzer", "merged-then-closed", ServerFrames(0x81, { &text, &permute, &ping, &text }));
}

// Loopback server scripts: the text, a zero byte, then the fields of a
// client body (behind its id) as the client writes them.
void ServerScriptSeeds()
{
    // These fields must stay in step with the "expect 135" line of the script below: text, text,
    // byte, 32-bit number, text, with "walker" and the address spelled the same. The token is
    // matched by any-str, so its value is free.
    NetMessage login(135);
    KString user("walker");
    KString token("t0ken");
    KString address("0a1b2c3d4e5f");
    ArchiveString(login, user);
    ArchiveString(login, token);
    PutU8(login, 0);
    PutU32(login, 0u);
    ArchiveString(login, address);
    // The first two bytes of the body are the message id, which the input leaves out, so both the
    // start and the size are moved by 2.
    std::string fields(reinterpret_cast<const char*>(login.Data()) + 2, size_t(login.TotalSize()) - 2);
    // The 1111 line lists the numbers 0 to 15 once each, a valid permutation, and the 1153 line
    // holds four pairs of place and value. The zero behind the text is added as a char, because a
    // zero inside the literal would end it early.
    WriteSeed("server_script_fuzzer", "login",
              std::string("listen\nechoKeepAlive on\nexpect 391\nbatch\n"
                          "  send 1111 u8 5 u8 12 u8 0 u8 9 u8 3 u8 14 u8 7 u8 1 u8 10 u8 4 u8 15 u8 2 u8 8 u8 13 u8 6 u8 11\n"
                          "  send 1153 u8 2 u8 0x5a u8 7 u8 0xc3 u8 11 u8 0x19 u8 14 u8 0xe0\nend\n"
                          "send 680 str \"\" u32 0 u32 0 u8 0\n"
                          "expect 135 str \"walker\" any-str u8 0 u32 0 str \"0a1b2c3d4e5f\" # login\n"
                          "expectClosed\n")
                  + '\0' + fields);
    // Goes for the breadth of the script language, not for a sensible session: a repeated listen,
    // escapes inside a string, floats with sign, exponent and fraction, the largest 64-bit number,
    // raw bytes and the wildcard forms. The body behind it is still the login's.
    WriteSeed("server_script_fuzzer", "every-step",
              std::string("listen\nlisten\naccept 1\nsleep 10\nsend 569 str \"\\xC3\\xDC\\t\\101\" f32 -1.5 f32 2e3 "
                          "f32 0.25 i32 -7 u64 0xFFFFFFFFFFFFFFFF raw 00ff\n"
                          "await 20 u8 7 any-u32 any-u16 any-u8 any-f32 any-str rest\nclose\nreset\n"
                          "expect 1164 str \"a\" str \"b\" str \"c\" u32 0\n")
                  + '\0' + fields);
}

// Field updates 920: the entry count, then wire index and value, in each
// width the schema gives (4, 1, 2, 2 and 4 bytes, the speed last).
void UnitPropertySeeds()
{
    NetMessage update(920);
    // The count must equal the number of index and value pairs below. A value carries no width of
    // its own, so one written in the wrong width shifts the entries behind it. The five entries
    // take 6, 3, 4, 4 and 6 bytes, and with id and count the body is 27 bytes long.
    PutU16(update, 5);
    PutU16(update, 1);
    PutU32(update, 5u);
    PutU16(update, 2);
    PutU8(update, 60);
    PutU16(update, 4);
    PutU16(update, 0x8000);
    PutU16(update, 14);
    PutU16(update, 15);
    // Index 91 carries a float given by its bits: 0x40400000 is 3.0.
    PutU16(update, 91);
    PutU32(update, 0x40400000u);
    // Data() up to TotalSize() is the body with its two-byte id in front and without the frame's
    // length. The other seeds made straight from a NetMessage have this form too; the length and
    // the scrambling belong to ServerFrames alone.
    WriteSeed("unit_property_fuzzer", "field-update", Bytes(update.Data(), update.Data() + update.TotalSize()));
    // Announces two entries but ends two bytes into the value of the first, so the reader meets
    // the end of the body in the middle of an entry.
    NetMessage cut(920);
    PutU16(cut, 2);
    PutU16(cut, 33);
    PutU16(cut, 0x3F80);
    WriteSeed("unit_property_fuzzer", "cut-entry", Bytes(cut.Data(), cut.Data() + cut.TotalSize()));
}

// A world list as the server publishes it; the key-table messages.
void WorldListSeeds()
{
    // The numbers go past what their fields are likely to hold: port 70000 does not fit 16 bits
    // and state 300 does not fit 8. The second world has no state at all, and the last one sits
    // under a different parent element.
    WriteSeed("world_list_fuzzer", "worlds",
              std::string("<?xml version=\"1.0\"?>\r\n<Worlds>\r\n<World name=\"North\" worldIP=\"10.0.0.2\" wPort=\"7000\" "
                          "state=\"1\"/>\r\n<!-- closed -->\r\n<World name=\"East\" worldIP=\"game.example\" wPort=\"70000\"/>"
                          "\r\n</Worlds>\r\n<More><World name=\"A\" state=\"300\"/></More>\r\n"));
    NetMessage permute(1111);
    // Taken modulo 18 and not 16, so the result is no permutation of 0 to 15: i = 3 gives 18 % 18
    // = 0, but i = 10 gives 53 % 18 = 17, which lies outside, and 11 does not occur.
    for (uint8_t i = 0; i < 16; ++i)
        PutU8(permute, uint8_t((i * 5 + 3) % 18));
    WriteSeed("world_list_fuzzer", "key-permute", Bytes(permute.Data(), permute.Data() + permute.TotalSize()));
    NetMessage set(1153);
    // The places are 0, 6, 12 and 18; the last lies beyond a table of 16.
    for (uint8_t pair = 0; pair < 4; ++pair) {
        PutU8(set, uint8_t(pair * 6));
        PutU8(set, uint8_t(0xA0 + pair));
    }
    WriteSeed("world_list_fuzzer", "key-set", Bytes(set.Data(), set.Data() + set.TotalSize()));
}

// One item in its wire form: a sword of durability 100 without text, lists
// or times.
void PutPlainItem(NetMessage& message, uint8_t slot)
{
    // An item has no length of its own, so a reader finds the next field only by consuming exactly
    // these 59 bytes. The order and width of each line are the format. The item list, the booth
    // and the guild storage all use this function, so a change here changes all three.
    PutU8(message, slot);
    PutU32(message, 0x01020304u);
    PutU16(message, 100);
    PutU8(message, 1);
    PutU8(message, 0);
    // Two floats given by their bits, because PutU32 would turn a float argument into the integer
    // 100.
    for (int field = 0; field < 2; ++field)
        PutU32(message, 0x42C80000u); // 100.0f
    PutU32(message, 0);
    PutU32(message, 0);
    PutU8(message, 3);
    PutU16(message, 0);
    for (int socket = 0; socket < 6; ++socket)
        PutU16(message, 0);
    PutU8(message, 0);
    PutU8(message, 2);
    PutU16(message, 0);
    PutU8(message, 0);
    PutU16(message, 0);
    PutU16(message, 0);
    PutU32(message, 0);
    PutU32(message, 0);
    PutU16(message, 0);
}

// Item slot messages: a full list of two items, a wardrobe move.
void PlayItemSeeds()
{
    NetMessage list(155);
    // The count comes first and has to match the items written. The slots 31 and 5 are out of
    // order on purpose, so nothing can lean on ascending slots. The whole body is 2 + 1 + 2 x 59 =
    // 121 bytes.
    PutU8(list, 2);
    PutPlainItem(list, 31);
    PutPlainItem(list, 5);
    WriteSeed("play_message_fuzzer", "item-list", Bytes(list.Data(), list.Data() + list.TotalSize()));
    NetMessage move(319);
    for (uint8_t field : { 0, 0, 31, 1, 6 })
        PutU8(move, field);
    WriteSeed("play_message_fuzzer", "wardrobe-move", Bytes(move.Data(), move.Data() + move.TotalSize()));
    // Item operation results: a desire box of two main and one auxiliary
    // entry, and a synthesis whose ids follow its success.
    NetMessage box(888);
    // Two counted lists in a row, of 2 and then 1 entries. Both start again at 1 and at id 500,
    // and the single byte after the loop closes the message.
    for (uint8_t count : { 2, 1 }) {
        PutU8(box, count);
        for (uint8_t i = 0; i < count; ++i) {
            PutU8(box, uint8_t(i + 1));
            PutU32(box, 500u + i);
            PutU32(box, 3);
        }
    }
    PutU8(box, 1);
    WriteSeed("play_message_fuzzer", "desire-box", Bytes(box.Data(), box.Data() + box.TotalSize()));
    NetMessage synthesis(510);
    // The two ids behind this byte are only part of the message because it is 0, the value for
    // success.
    PutU8(synthesis, 0);
    PutU16(synthesis, 1200);
    PutU16(synthesis, 1201);
    WriteSeed("play_message_fuzzer", "synthesis-done", Bytes(synthesis.Data(), synthesis.Data() + synthesis.TotalSize()));
    // A critical hit from one unit on another.
    NetMessage hit(1247);
    PutU32(hit, 7);
    PutU32(hit, 20);
    PutU8(hit, 2);
    // Keeps the bits of the float. PutU32 would compile as well, but would convert the value to
    // the integer 1234 and send a different pattern.
    Put<float, ArchiveU32>(hit, 1234.0f);
    PutU16(hit, 5);
    WriteSeed("play_message_fuzzer", "critical-hit", Bytes(hit.Data(), hit.Data() + hit.TotalSize()));
}

// One pet in its wire form: level 10, a name, one skill in each list.
void PutPlainPet(NetMessage& message)
{
    // Like the item, a pet has no length, so the runs of equal values below matter by their
    // number. The last four of these eight are floats by their bits, 100, 100, 50 and 50; the run
    // behind the level byte is 1 + 10 + 26 + 1 + 5 = 43 floats of 1.0.
    for (uint32_t value : { 0x00FF00FFu, 501u, 0u, 0u, 0x42C80000u, 0x42C80000u, 0x42480000u, 0x42480000u })
        PutU32(message, value);
    PutU8(message, 10);
    // Experience, ten attributes, 26 derived values, the talent value, five
    // talents.
    for (int32_t i = 0; i < 1 + 10 + 26 + 1 + 5; ++i)
        PutU32(message, 0x3F800000u);
    PutU8(message, 2);
    PutU8(message, 1);
    KString name("\xB0\xA2\xB8\xA3");
    ArchiveString(message, name);
    PutU16(message, 707);
    for (uint8_t field : { 0, 5, 1, 2 })
        PutU8(message, field);
    for (int32_t i = 0; i < 4; ++i)
        PutU32(message, 0x42C80000u);
    for (uint8_t field : { 4, 2, 1, 2, 3, 4, 5, 6, 7 })
        PutU8(message, field);
    PutU32(message, 0x40000000u);
    // Twelve skill places in two lists of six. Only i = 0 and i = 6 get an id, 300 and 306, which
    // puts one skill at the head of each list. An empty place still takes its full 8 bytes, so the
    // position alone tells the lists apart.
    for (int32_t i = 0; i < 12; ++i) {
        PutU16(message, uint16_t(i % 6 == 0 ? 300 + i : 0));
        PutU8(message, 1);
        PutU32(message, 0);
        PutU8(message, 1);
    }
    // Nine bytes, 0 to 8, then five floats of 1.0 and five more bytes close the pet. Whatever
    // follows in the message, such as the booth's fields, starts directly behind them.
    for (int32_t i = 0; i < 8 + 1; ++i)
        PutU8(message, uint8_t(i));
    for (int32_t i = 0; i < 5; ++i)
        PutU32(message, 0x3F800000u);
    for (int32_t i = 0; i < 5; ++i)
        PutU8(message, uint8_t(i));
}

// Pets and booths: a whole pet, and a viewed booth of one item and one pet.
void PetBoothSeeds()
{
    NetMessage pet(1012);
    PutU8(pet, 3);
    PutPlainPet(pet);
    WriteSeed("play_message_fuzzer", "pet-info", Bytes(pet.Data(), pet.Data() + pet.TotalSize()));
    NetMessage booth(1394);
    PutU32(booth, 50u);
    // Each of the two lists starts with its count of 1 and then has a single entry: first the item
    // with 1000 behind it, then the pet with 9000. Raising a count without adding an entry would
    // make the reader take the following fields for one.
    PutU8(booth, 1);
    PutU8(booth, 5);
    PutPlainItem(booth, 40);
    PutU8(booth, 1);
    PutU32(booth, 1000u);
    PutU8(booth, 1);
    PutU8(booth, 3);
    PutPlainPet(booth);
    PutU8(booth, 6);
    PutU8(booth, 0);
    PutU32(booth, 9000u);
    KString title("Shop");
    KString description("Cheap");
    ArchiveString(booth, title);
    ArchiveString(booth, description);
    WriteSeed("play_message_fuzzer", "booth-contents", Bytes(booth.Data(), booth.Data() + booth.TotalSize()));
}

// The group and team lists: members whose form depends on their unit id,
// and two counted lists in one message.
void PartyMessageSeeds()
{
    // ArchiveString takes its text by reference, so the name needs a variable of its own for the
    // call.
    auto putName = [](NetMessage& message, const char* name) {
        KString text(name);
        ArchiveString(message, text);
    };
    NetMessage group(1420);
    PutU32(group, 9);
    putName(group, "Bob");
    PutU8(group, 2);
    PutU8(group, 4);
    PutU8(group, 2);
    putName(group, "Bob");
    // A unit id other than 0 brings the long form of a member: seven floats, 32 numbers of 16 bits
    // and three bytes, 28 + 64 + 3 = 95 bytes in all.
    PutU32(group, 41);
    for (int i = 0; i < 7; ++i)
        PutU32(group, 0x42C80000u); // 100.0f
    for (int i = 0; i < 32; ++i)
        PutU16(group, uint16_t(i + 1));
    for (uint8_t value : { 3, 45, 9 })
        PutU8(group, value);
    putName(group, "Cy");
    // With the unit id 0 nothing more follows for this member, so the body ends here.
    PutU32(group, 0);
    WriteSeed("play_message_fuzzer", "group-created", Bytes(group.Data(), group.Data() + group.TotalSize()));
    NetMessage team(628);
    PutU32(team, 11);
    putName(team, "Bob");
    PutU8(team, 3);
    PutU8(team, 4);
    // Must match the two names of the loop. The second list, a count of 1 and one name, starts
    // directly after the last member.
    PutU8(team, 2);
    for (const char* name : { "Bob", "Cy" }) {
        PutU8(team, 1);
        putName(team, name);
        PutU8(team, 2);
        PutU8(team, 30);
    }
    PutU8(team, 1);
    putName(team, "Cy");
    WriteSeed("play_message_fuzzer", "team-list", Bytes(team.Data(), team.Data() + team.TotalSize()));
}

// Counted lists of the level's neighbours: the wings state (pairs, a fixed
// list, ids and timed ids) and the shortcut bar.
void LevelEntryMessageSeeds()
{
    NetMessage wings(1371);
    PutU8(wings, 3);
    PutU32(wings, 900);
    PutU8(wings, 2);
    PutU8(wings, 1);
    PutU8(wings, 1);
    PutU16(wings, 40);
    PutU8(wings, 5);
    // A fixed list: six ids with no count before them, so adding or dropping one would shift the
    // rest of the message.
    for (uint16_t id : { 1, 2, 3, 4, 5, 6 })
        PutU16(wings, id);
    PutU16(wings, 77);
    PutU8(wings, 1);
    // Two plain ids follow this count. The next count, 1, is for ids that each carry a 32-bit
    // time, here the largest value such a field can hold.
    PutU8(wings, 2);
    PutU16(wings, 10);
    PutU16(wings, 11);
    PutU8(wings, 1);
    PutU16(wings, 12);
    PutU32(wings, 0xFFFFFFFFu);
    WriteSeed("play_message_fuzzer", "wings-init", Bytes(wings.Data(), wings.Data() + wings.TotalSize()));
    NetMessage bar(1226);
    PutU8(bar, 2);
    // Two slots far apart, 0 and 48, with the values 900 and 948, so a slot mixed up with the
    // entry's position in the list shows in the result.
    for (uint8_t slot : { 0, 48 }) {
        PutU8(bar, slot);
        PutU8(bar, 3);
        PutU32(bar, 900u + slot);
    }
    WriteSeed("play_message_fuzzer", "shortcut-list", Bytes(bar.Data(), bar.Data() + bar.TotalSize()));
}

// The robe, the talismans and the spirits: records with counted lists and
// a text, and slots that decide whether a record follows.
void RobeMessageSeeds()
{
    // Writes a text as a 16-bit length and its bytes, without a closing zero: "Cloud" takes 2 + 5
    // = 7 bytes. The messages of this function use this form instead of ArchiveString.
    const auto putName = [](NetMessage& message, const char* name) {
        PutU16(message, uint16_t(std::strlen(name)));
        for (const char* c = name; *c; ++c)
            PutU8(message, uint8_t(*c));
    };
    NetMessage robe(525);
    PutU8(robe, 0);
    PutU16(robe, 4100);
    PutU8(robe, 3);
    putName(robe, "Cloud");
    // All six sockets are written, with 0 for an empty one. The counted list behind them names
    // only the filled sockets, and its 0 and 3 are the places of 4200 and 4201 here, so the two
    // lists agree.
    for (uint16_t stone : { 4200, 0, 0, 4201, 0, 0 })
        PutU16(robe, stone);
    PutU8(robe, 2);
    for (uint8_t socket : { 0, 3 }) {
        PutU8(robe, socket);
        PutU32(robe, 600);
        PutU8(robe, 1);
    }
    PutU16(robe, 7);
    WriteSeed("play_message_fuzzer", "robe-update", Bytes(robe.Data(), robe.Data() + robe.TotalSize()));
    // The five talismans, the second empty.
    NetMessage talismans(968);
    PutU8(talismans, 0);
    for (uint8_t slot = 0; slot < 5; ++slot) {
        // Gives the types 1, 0, 3, 4 and 5.
        const uint8_t type = slot == 1 ? 0 : uint8_t(slot + 1);
        PutU8(talismans, type);
        PutU8(talismans, 2);
        PutU32(talismans, 10);
        PutU32(talismans, 20);
        for (uint8_t value : { 1, 0, 0, 0 })
            PutU8(talismans, value);
        // The empty talisman differs only here: its count is 0 and the pair behind it is left out.
        // The other fields are written for all five, so the reader has to go through the whole
        // record even when the type is 0.
        PutU8(talismans, type ? 1 : 0);
        if (type) {
            PutU8(talismans, 4);
            PutU8(talismans, 2);
        }
        PutU8(talismans, 1);
        PutU16(talismans, 300);
        PutU8(talismans, 1);
        PutU8(talismans, 2);
        for (int stone = 0; stone < 6; ++stone)
            PutU16(talismans, 0);
    }
    WriteSeed("play_message_fuzzer", "talisman-init", Bytes(talismans.Data(), talismans.Data() + talismans.TotalSize()));
    NetMessage spirits(516);
    PutU8(spirits, 1);
    // The first byte of each record runs from 1 to 3 and is never 0 here, so all three records are
    // complete. The two floats are given by their bits, 1.5 and 2.0.
    for (uint8_t index = 0; index < 3; ++index) {
        PutU8(spirits, uint8_t(index + 1));
        PutU8(spirits, 5);
        PutU32(spirits, 100);
        PutU32(spirits, 0x3FC00000u);
        PutU32(spirits, 0x40000000u);
        PutU8(spirits, 2);
        putName(spirits, "Ember");
        for (int value = 0; value < 7; ++value)
            PutU16(spirits, uint16_t(value));
    }
    WriteSeed("play_message_fuzzer", "spirit-init", Bytes(spirits.Data(), spirits.Data() + spirits.TotalSize()));
    NetMessage soul(1208);
    PutU8(soul, 6);
    PutU8(soul, 2);
    for (uint16_t id : { 12, 9 }) {
        PutU16(soul, id);
        PutU32(soul, 400);
    }
    WriteSeed("play_message_fuzzer", "soul-update", Bytes(soul.Data(), soul.Data() + soul.TotalSize()));
}

// Instance messages: the exchange detail's nested lists and the whole
// clock card.
void InstanceMessageSeeds()
{
    NetMessage detail(70);
    PutU16(detail, 9);
    PutU16(detail, 1);
    PutU8(detail, 'd');
    PutU16(detail, 0);
    // The outer count of 2 matches the loop, and inside each pass another count of 1 stands before
    // the pair 5 and 6. A wrong inner count moves the start of the next outer entry.
    PutU8(detail, 2);
    for (uint16_t x : { 1, 3 }) {
        PutU16(detail, x);
        PutU16(detail, 2);
        PutU8(detail, 1);
        PutU16(detail, 5);
        PutU16(detail, 6);
    }
    WriteSeed("play_message_fuzzer", "exchange-detail", Bytes(detail.Data(), detail.Data() + detail.TotalSize()));
    NetMessage card(1029);
    PutU32(card, 11);
    PutU8(card, 4);
    PutU16(card, 300);
    PutU8(card, 2);
    PutU8(card, 1);
    for (uint32_t counter : { 2u, 3u, 4u })
        PutU32(card, counter);
    PutU16(card, 5);
    PutU32(card, 0x3FC00000u);
    PutU32(card, 0x40200000u);
    PutU32(card, 2);
    PutU32(card, 1);
    PutU8(card, 6);
    PutU32(card, 7);
    // Exactly 25 slots of three bytes, 75 bytes, with no count before them. The middle byte
    // alternates between 0 and 1 so that both states occur.
    for (int slot = 0; slot < 25; ++slot) {
        PutU8(card, uint8_t(slot));
        PutU8(card, uint8_t(slot % 2));
        PutU8(card, 100);
    }
    PutU8(card, 1);
    PutU16(card, 10);
    PutU8(card, 1);
    PutU8(card, 8);
    PutU32(card, 9);
    PutU8(card, 10);
    WriteSeed("play_message_fuzzer", "clock-card", Bytes(card.Data(), card.Data() + card.TotalSize()));
}

// Play state messages: a read-and-raise row, a shared handler, a record.
void PlayMessageSeeds()
{
    NetMessage queue(559);
    PutU8(queue, 3);
    PutU32(queue, 0x01020304u);
    WriteSeed("play_message_fuzzer", "queue-start", Bytes(queue.Data(), queue.Data() + queue.TotalSize()));
    NetMessage notice(585);
    // The length of the text behind it in bytes, not in characters: the two bytes form one
    // double-byte character.
    PutU16(notice, 2);
    PutU8(notice, 0xD5);
    PutU8(notice, 0xBD);
    PutU32(notice, 30);
    WriteSeed("play_message_fuzzer", "battle-notice", Bytes(notice.Data(), notice.Data() + notice.TotalSize()));
    NetMessage options(1422);
    // Sets the bits 0, 2 and 31. The highest one is there because a signed reading of the field
    // would make the value negative.
    PutU32(options, 0x80000005u);
    WriteSeed("play_message_fuzzer", "option-bits", Bytes(options.Data(), options.Data() + options.TotalSize()));
    NetMessage skills(1221);
    PutU8(skills, 2);
    PutU16(skills, 800);
    PutU8(skills, 1);
    PutU16(skills, 801);
    PutU8(skills, 2);
    WriteSeed("play_message_fuzzer", "skill-list", Bytes(skills.Data(), skills.Data() + skills.TotalSize()));
    // Two counts deep: practices, each with its sub entries.
    NetMessage practice(1136);
    PutU16(practice, 7);
    PutU16(practice, 3);
    PutU16(practice, 1);
    PutU16(practice, 2);
    PutU8(practice, 4);
    // Counts the sub entries, so it has to match the two passes below. Both share the id 3 and
    // differ only in the level, which shows whether a repeated id is kept or replaced.
    PutU8(practice, 2);
    for (uint8_t level : { 1, 2 }) {
        PutU16(practice, 3);
        PutU8(practice, level);
    }
    WriteSeed("play_message_fuzzer", "practice-book", Bytes(practice.Data(), practice.Data() + practice.TotalSize()));
    // These three are called from here and not from main. Their place in the middle fixes the
    // order in which the bodies are collected, and with it the numbers in the names of the play
    // sequence seeds.
    PartyMessageSeeds();
    LevelEntryMessageSeeds();
    RobeMessageSeeds();
    NetMessage line(692);
    // Tied to the one message above by reference, unlike the helpers that take the message as a
    // parameter. It writes the length and the bytes without a closing zero.
    auto putText = [&](const char* text) {
        PutU16(line, uint16_t(std::strlen(text)));
        for (const char* c = text; *c; ++c)
            PutU8(line, uint8_t(*c));
    };
    putText("Lin");
    PutU32(line, 50);
    PutU8(line, 0);
    putText("Me");
    putText("hi");
    WriteSeed("play_message_fuzzer", "private-line", Bytes(line.Data(), line.Data() + line.TotalSize()));
    NetMessage arenaPage(277);
    PutU8(arenaPage, 0);
    PutU8(arenaPage, 1);
    PutU16(arenaPage, 1);
    PutU32(arenaPage, 12);
    PutU16(arenaPage, 0);
    PutU16(arenaPage, 0);
    PutU16(arenaPage, 1500);
    PutU8(arenaPage, 0);
    WriteSeed("play_message_fuzzer", "arena-page", Bytes(arenaPage.Data(), arenaPage.Data() + arenaPage.TotalSize()));
    // A relation member's details: online, three bytes around a text.
    auto putDetails = [](NetMessage& message, uint8_t online) {
        // The cast keeps both list elements of one type; with a plain 2 the list would mix uint8_t
        // and int and would not compile.
        for (uint8_t value : { online, uint8_t(2) })
            PutU8(message, value);
        PutU16(message, 1);
        PutU8(message, 't');
        for (uint8_t value : { 3, 4, 5 })
            PutU8(message, value);
    };
    // Two lovers, the second the spouse.
    NetMessage lovers(1063);
    PutU8(lovers, 2);
    PutU8(lovers, 2);
    // The loop value serves as flag, offset and online state at once: the first pass gives "A", 0,
    // 10 and offline, the second "B", 1, 11 and online.
    for (uint8_t married : { 0, 1 }) {
        PutU16(lovers, 1);
        PutU8(lovers, uint8_t('A' + married));
        PutU8(lovers, married);
        PutU32(lovers, 10u + married);
        putDetails(lovers, married);
    }
    WriteSeed("play_message_fuzzer", "relation-lovers", Bytes(lovers.Data(), lovers.Data() + lovers.TotalSize()));
    NetMessage online(1192);
    PutU8(online, 0);
    PutU16(online, 1);
    PutU8(online, 'A');
    putDetails(online, 1);
    WriteSeed("play_message_fuzzer", "relation-online", Bytes(online.Data(), online.Data() + online.TotalSize()));
    // An NPC's quests: two offered (one flagged), one to hand in.
    NetMessage offers(289);
    PutU32(offers, 50);
    PutU8(offers, 2);
    for (uint16_t quest : { 3, 4 }) {
        PutU16(offers, quest);
        // Quest 3 gets 0 and quest 4 gets 1, so both values of the flag occur in one list.
        PutU8(offers, uint8_t(quest == 4));
    }
    PutU8(offers, 1);
    PutU16(offers, 5);
    PutU8(offers, 1);
    WriteSeed("play_message_fuzzer", "npc-quests", Bytes(offers.Data(), offers.Data() + offers.TotalSize()));
    // An inspected player: one soul property, no items or cards, no
    // talisman (slot 5), no spirit (slot 3), a robe without embeds.
    NetMessage viewed(950);
    PutU32(viewed, 31);
    PutU8(viewed, 1);
    PutU8(viewed, 1);
    PutU8(viewed, 1);
    PutU16(viewed, 10);
    PutU32(viewed, 100);
    PutU8(viewed, 0);
    PutU16(viewed, 0);
    PutU8(viewed, 0);
    // There are five talismans, 0 to 4, and three spirits, 0 to 2, so 5 and 3 are each the first
    // number outside the range. That is how "none" is expressed, and no record follows either of
    // them; the next field is already the robe's.
    PutU8(viewed, 5);
    PutU8(viewed, 3);
    PutU16(viewed, 8);
    PutU8(viewed, 2);
    PutU16(viewed, 0);
    for (int stone = 0; stone < 6; ++stone)
        PutU16(viewed, 0);
    PutU8(viewed, 0);
    PutU16(viewed, 0);
    WriteSeed("play_message_fuzzer", "viewed-player", Bytes(viewed.Data(), viewed.Data() + viewed.TotalSize()));
}

// The guild: a storage with an entry beyond its 50 slots, and a member list.
void GuildMessageSeeds()
{
    NetMessage storage(1298);
    PutU8(storage, 2);
    // The slot is written twice, once for the storage entry and once inside the item. The places
    // are 0 to 49, so 3 is good and 55 lies outside, and the entry beyond the end is still
    // complete and can be skipped.
    for (uint8_t slot : { 3, 55 }) {
        PutU8(storage, slot);
        PutPlainItem(storage, slot);
    }
    WriteSeed("play_message_fuzzer", "guild-storage", Bytes(storage.Data(), storage.Data() + storage.TotalSize()));
    NetMessage members(281);
    PutU16(members, 1);
    for (uint8_t text : { 'A', 't' }) {
        PutU16(members, 1);
        PutU8(members, text);
    }
    PutU32(members, 0);
    for (uint8_t value : { 3, 1, 2 })
        PutU8(members, value);
    PutU32(members, 4);
    PutU32(members, 5);
    PutU16(members, 0);
    PutU16(members, 0);
    for (uint32_t value : { 6u, 1234u, 0u })
        PutU32(members, value);
    // The two halves of one 64-bit field, both zero.
    for (int half = 0; half < 2; ++half)
        PutU32(members, 0);
    PutU8(members, 1);
    WriteSeed("play_message_fuzzer", "guild-members", Bytes(members.Data(), members.Data() + members.TotalSize()));
}

void ZipSeeds()
{
    // The zip writer works on a real path, so each archive goes through one temporary file that is
    // overwritten by the next and removed at the end.
    const fs::path path = fs::temp_directory_path() / "make-fuzz-seeds.zip";
    auto zip = [&](const char* name, const std::vector<TestZipItem>& items) {
        // Leaving here writes no seed. Going on could store the archive of the call before under
        // this name, because all of them share the path.
        if (!WriteTestZip(path.string(), items))
            return;
        std::ifstream file(path, std::ios::binary);
        WriteSeed("zip_fuzzer", name, Bytes(std::istreambuf_iterator<char>(file), {}));
    };
    // The defaults describe an ordinary file from a DOS system: host 0 and the attribute 0x20 for
    // "archive". The folder entry below passes 0x10, the DOS attribute for a directory.
    auto item = [](const char* name, std::string bytes, uint32_t host = 0, uint32_t external = 0x20) {
        TestZipItem made;
        made.name = name;
        made.bytes = std::move(bytes);
        made.host = host;
        made.external = external;
        return made;
    };
    TestZipItem stored = item("data/b.bin", "stored");
    // Method 0 stores the bytes without compression, so one archive holds both kinds of entry.
    stored.method = 0;
    zip("package", { item("ncheck_v.txt", "[VERSION]\r\nbfrom=1\r\nbto=9\r\n"), item("Data/", "", 0, 0x10),
                     item("Data/A.txt", std::string(300, 'a')), stored });
    // Host 3 is Unix, where the upper 16 bits of the attributes are the file mode: 0x81ED is octal
    // 100755, a regular file that everyone may run.
    TestZipItem script = item("bin/run", "#!/bin/sh\n", 3, 0x81ED0000);
    // The flag 1 says that only the modification time is present, which matches the single time in
    // the list.
    script.extraLocal = UtBlock(1, { 1600000000 });
    zip("unix-times", { script });
    // Names that leave the target folder in different ways. "a/./../../b.txt" enters one folder
    // and then climbs two, so it ends one level above the start; the last one does the same with
    // backslashes, which a check for "/" alone would miss.
    zip("climbing-names", { item("../up.txt", "x"), item("/abs.txt", "y"), item("a/./../../b.txt", "z"),
                            item("c\\..\\..\\d.txt", "w") });
    fs::remove(path);
}

// The journal as an install writes it before its first step.
void UpdateJournalSeeds()
{
    // The folder step stands before the file that is added inside it, since the steps are meant to
    // be carried out in order. Most steps give the same path in two spellings that differ only in
    // case; the last one has them equal.
    PlacingJournal journal { 1041, "1.0.1041", 1043, "1.0.1043",
                             { { PlacingStep::Folder, "data/New", "Data/New" },
                               { PlacingStep::Add, "data/New/c.txt", "Data/New/c.txt" },
                               { PlacingStep::Replace, "data/a.txt", "Data/A.txt" },
                               { PlacingStep::Replace, "Wendrel.exe", "Wendrel.exe" } } };
    WriteSeed("update_journal_fuzzer", "install", FormatJournal(journal));
    // A blank, a percent sign and a tab in one version text: characters that a line-based format
    // has to write in such a way that they come back unchanged.
    journal.newVersion = "v 2%\t";
    journal.steps.resize(1);
    WriteSeed("update_journal_fuzzer", "folder-only", FormatJournal(journal));
}

void LauncherReplySeeds()
{
    // The target hands the same input to its zone list, cookie and login readers, so each of the
    // three seeds here suits one of them and is an odd input for the others. This one has a
    // complete server entry and one with nothing but an id.
    WriteSeed("launcher_reply_fuzzer", "zone-list",
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<list>\n"
                          "<gameVerInfo build_code=\"1043\" version=\"1.0.1043\"/>\n"
                          "<update_url>http://127.0.0.1:9/upd/</update_url>\n"
                          "<bigzone name=\"\xE7\x94\xB5\xE4\xBF\xA1\xE5\x8C\xBA\">\n"
                          "  <server id=\"1\" name=\"\xE4\xB8\x80\" state=\"1\" server_tag=\"2\" fetch_url=\"h1\"/>\n"
                          "</bigzone>\n"
                          "<bigzone name=\"\xE7\xBD\x91\xE9\x80\x9A\xE5\x8C\xBA\"><server id=\"4\"/></bigzone>\n"
                          "</list>\n"));
    WriteSeed("launcher_reply_fuzzer", "login-result",
              std::string("<?xml version=\"1.0\"?><root><result>1</result><userid>77</userid>"
                          "<login_date>2026-12-16</login_date><coopid>c</coopid><login>L</login><key>K</key>"
                          "<vt>vt</vt><vl>vl</vl><auth>Z</auth><addiction>A</addiction></root>"));
    WriteSeed("launcher_reply_fuzzer", "reply-headers",
              std::string("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nSet-Cookie: PHPSESSID=abc; path=/\r\n\r\n"));
}

// The account list as the launcher saves it; the message file's section.
void LauncherFileSeeds()
{
    {
        // The inner scope ends the list before its file is read back below, so whatever the list
        // still writes when it goes away is in the seed. Six names are one more than the list's
        // five places, and the removal then leaves a gap to close.
        AccountList accounts;
        for (const char* name : { "first", "second one", "third", "fourth", "fifth", "sixth" })
            accounts.Add(name);
        accounts.Remove("third");
    }
    WriteSeed("launcher_file_fuzzer", "accounts", MemoryFile(kAccountFile));
    ForgetFuzzState();
    // The value of local_str names the section that holds the messages, so "cn" and "[cn]" have to
    // agree.
    WriteSeed("launcher_file_fuzzer", "messages",
              std::string("[local_setting]\r\nlocal_str=cn\r\nsaveAccount=1\r\nisTest=0\r\n[cn]\r\n1001=\xB5\xE7\xD0\xC5\r\n"
                          "1015=x\r\n1045=last\r\n"));
}

// The first byte chooses the separator: even ",", odd tab.
void TableSeeds()
{
    // The leading comma is itself the switch byte: its code is 44, an even number, so the table is
    // read with commas. The rows cover an empty line, a missing value, a row that is too short and
    // one that is too long.
    WriteSeed("table_file_fuzzer", "items",
              std::string(",id,name,price,stack,usable,\r\n,1,\xB5\xE7\xD0\xC5,1.5,20,TRUE,\r\n\r\n,2,sword,,1,false,\r\n"
                          ",3,short\r\n,4,a,b,c,d,e,f,g\r\n"));
    // 2147483648 is one more than the largest signed 32-bit number, and the cell before the last
    // line end holds a carriage return that does not end the line.
    WriteSeed("table_file_fuzzer", "tabs", std::string("\x01id\tvalue\tnote\r\n7\t-3\tx\ry\r\n8\t2147483648\t\r\n"));
    WriteSeed("table_file_fuzzer", "repeated-column", std::string(",a,b,a\r\n1,2,3\r\n"));

    // The parts target: the first byte chooses separator, part size (bits
    // 1-2: 64, 112, 256, 1024 bytes), held-up helpers (8), a team (16) and a
    // raw image (32). The small sample tables, and rows whose line ends
    // walk over the part edges.
    int32_t samples = 0;
    for (const auto& [name, csv] : kSampleTables) {
        // Keeps the seeds small, since they decide how fast the target runs: tables above 3000
        // bytes are passed over and six are enough.
        if (csv.size() > 3000 || samples == 6)
            continue;
        // The part size cycles through all four values while each odd sample also gets the team
        // and the held-up helpers. Sample 0 gives 0, sample 1 gives 2 | 16 | 8 = 26, sample 2
        // gives 4, sample 3 gives 30, and sample 4 starts again at 0.
        const char choice = char((samples % 4) << 1 | (samples & 1 ? 16 | 8 : 0));
        WriteSeed("table_parts_fuzzer", ("sample-" + name).c_str(), choice + csv);
        ++samples;
    }
    std::string edges = "id,name,note\r\n";
    for (int32_t row = 0; row < 60; ++row) {
        // The middle cell grows from 0 to 22 characters and then starts over, so the line ends
        // fall at ever different distances from the part edges. Row 3, for example, becomes
        // "3,ddd," followed by a note with a lone carriage return in it.
        edges += std::to_string(row) + "," + std::string(size_t(row % 23), 'a' + char(row % 26)) + ",";
        edges += row % 7 == 3 ? "x\ry" : "n";
        // Some rows are followed by an empty line. Row 38 meets both conditions, 38 % 7 = 3 and 38
        // % 11 = 5, so it has the lone carriage return and the empty line together.
        edges += row % 11 == 5 ? "\r\n\r\n" : "\r\n";
    }
    WriteSeed("table_parts_fuzzer", "edges", '\0' + edges);
    WriteSeed("table_parts_fuzzer", "edges-team", char(2 | 16 | 8) + edges);
    // Read with tabs, the comma rows behind the first line are single long cells, so the same line
    // ends are met by rows that are all too short.
    WriteSeed("table_parts_fuzzer", "edges-tab", char(1 | 4 | 16) + std::string("a\tb\r\n") + edges);
    std::string zero = edges;
    // Replaces a character instead of inserting one, so the line ends stay where they are in the
    // "edges" seeds.
    zero[zero.size() / 2] = '\0';
    WriteSeed("table_parts_fuzzer", "edges-nul", char(16) + zero);
    // A raw image: pad count 0, the text running to the image's end.
    std::string raw = edges.substr(0, 15 + 16 * 20);
    // The inner brackets are needed: without them the two chars would be added as numbers before
    // the text is reached.
    WriteSeed("table_parts_fuzzer", "raw-image", char(32 | 16) + ('\0' + raw));
    // The same image with a pad count of 16, a whole block, where the seed before has 0.
    WriteSeed("table_parts_fuzzer", "raw-bad-pad", char(32) + ('\x10' + raw));
}


// What a memory writer holds, with a prefix in front.
Bytes WrittenBytes(const KMemoryWriter& writer, const Bytes& prefix = {})
{
    // The writer is only read and can go on being written to afterwards. MeshFileSeeds uses this
    // to get a short and a longer file out of the same writer.
    KArray<uint8_t> bytes;
    GetMemoryWriterBytes(&writer, bytes);
    Bytes out = prefix;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

void PutI32(KArchive& archive, int32_t value)
{
    // The parameter is by value so that literals can be written, as with Put above, but for a bare
    // archive instead of a message.
    ArchiveU32(archive, value);
}

// The mesh files, field by field with the geometry array operators; the
// first byte is the fuzz target's file switch (0 ".sm", 1 ".skem", 2
// ".anim" with 4 x the animation count added).
void MeshFileSeeds()
{
    // The last corner is raised to z = 2, so the two triangles of the quad do not lie in one plane
    // and their normals differ.
    KArray<KVector> corners;
    for (KVector v : { KVector { 0, 0, 0 }, KVector { 4, 0, 0 }, KVector { 4, 4, 0 }, KVector { 0, 4, 2 } })
        corners.Push(v);
    KArray<KVector2> uvs;
    for (KVector2 uv : { KVector2 { 0, 0 }, KVector2 { 1, 0 }, KVector2 { 1, 1 }, KVector2 { 0, 1 } })
        uvs.Push(uv);
    KArray<uint16_t> quad;
    // Two triangles, 0-1-2 and 0-2-3, that share the edge between corners 0 and 2. The leaves and
    // the adjacency below refer to this order.
    for (uint16_t i : { 0, 1, 2, 0, 2, 3 })
        quad.Push(i);
    KArray<FaceGroup> groups;
    groups.Push(FaceGroup { 2, 0, 3, 1 });
    // An absent array is written as an empty one and not left out, because the file has no field
    // names and a reader knows an array only by its position.
    KArray<KVector> none;
    KArray<KVector2> noUvs;
    KArray<uint16_t> noIndices;

    // A quad whose collision data holds a root and two leaves.
    KMemoryWriter sm;
    for (KArray<KVector>* vectors : { &corners, &corners })
        SerializeVectorArray(sm, *vectors);
    SerializeUVArray(sm, uvs);
    SerializeVectorArray(sm, none);
    SerializeVectorArray(sm, none);
    SerializeIndexArray(sm, quad);
    SerializeFaceGroups(sm, groups);
    SerializeVectorArray(sm, corners);
    SerializeVectorArray(sm, corners);
    SerializeIndexArray(sm, quad);
    SerializeVectorArray(sm, corners);
    SerializeIndexArray(sm, quad);
    PutI32(sm, 1);
    // The number of nodes, which must match the three calls of node() below.
    PutI32(sm, 3);
    // Writes one node of 64 bytes: the high corner before the low one, the first index and the
    // index count, then always eight child places. Places beyond the given children get -1, so the
    // root's list { 1, 2 } becomes 1, 2 and six times -1.
    auto node = [&](float low, float high, int32_t first, int32_t count, std::initializer_list<int32_t> children) {
        for (float v : { high, high, 3.0f, low, low, -1.0f })
            ArchiveU32(sm, v);
        PutI32(sm, first);
        PutI32(sm, count);
        for (int32_t i = 0; i < 8; ++i)
            PutI32(sm, i < int32_t(children.size()) ? children.begin()[i] : -1);
    };
    // The root holds no indices itself and points to the nodes 1 and 2. The leaves take the
    // indices 0 to 2 and 3 to 5, one triangle each, out of the six written after the nodes.
    node(0, 4, 0, 0, { 1, 2 });
    node(0, 4, 0, 3, {});
    node(0, 4, 3, 3, {});
    SerializeIndexArray(sm, quad);
    WriteSeed("mesh_file_fuzzer", "static-tree", WrittenBytes(sm, { 0 }));
    // The optional tail: emit points and light-map coordinates.
    SerializeVectorArray(sm, corners);
    SerializeUVArray(sm, uvs);
    WriteSeed("mesh_file_fuzzer", "static-light-map", WrittenBytes(sm, { 3 }));

    // Two slots, the first with two parts.
    KMemoryWriter skem;
    PutI32(skem, 2);
    // One part of a slot. Its arrays have to agree with each other: four corners, four texture
    // coordinates and four weight entries, and six indices for the two triangles.
    auto section = [&](const char* name, int32_t id) {
        KString text(name);
        ArchiveString(skem, text);
        PutI32(skem, id);
        SerializeVectorArray(skem, corners);
        SerializeVectorArray(skem, corners);
        SerializeUVArray(skem, uvs);
        SerializeVectorArray(skem, none);
        SerializeVectorArray(skem, none);
        KArray<KVector4> weights;
        for (int32_t i = 0; i < 4; ++i)
            weights.Push(KVector4 { 1, 0, 0, 0 });
        SerializeVec4Array(skem, weights);
        // The same four entries fill two fields of the file in a row. Both have to be there, since
        // the index array is expected right behind them.
        SerializeVec4Array(skem, weights);
        SerializeIndexArray(skem, quad);
        SerializeFaceGroups(skem, groups);
        SerializeIndexArray(skem, quad);
        KArray<KTriangleIndices> adjacency;
        // Each triangle lists its neighbours, with -1 for an edge that has none. The two triangles
        // touch only along their common edge, so each names the other once.
        adjacency.Push(KTriangleIndices { 1, -1, -1 });
        adjacency.Push(KTriangleIndices { 0, -1, -1 });
        SerializeTriangleArray(skem, adjacency);
    };
    // A slot starts with its number and its count of parts, and the count must match the section()
    // calls behind it: two here, one in the second slot.
    PutI32(skem, 0x55);
    PutI32(skem, 2);
    section("arm", 7);
    section("sword", 9);
    PutI32(skem, 3);
    PutI32(skem, 1);
    section("head", 1);
    WriteSeed("mesh_file_fuzzer", "skeletal-sections", WrittenBytes(skem, { 1 }));

    // Two animations of three bones, then the emit points.
    KMemoryWriter anim;
    PutI32(anim, 2);
    for (int32_t frames : { 2, 1 }) {
        PutI32(anim, frames);
        PutI32(anim, 3);
        // Seven floats for each bone in each frame: the first animation has 2 x 3 x 7 = 42 of
        // them, the second 21. The fourth of each seven is 1.0, the others run through 0 to 1 in
        // steps of 0.25.
        for (int32_t i = 0; i < frames * 3 * 7; ++i)
        {
            float value = i % 7 == 3 ? 1.0f : float(i % 5) * 0.25f;
            ArchiveU32(anim, value);
        }
    }
    SerializeVectorArray(anim, corners);
    // The switch byte is 2 for this kind of file plus four times its two animations, 10. A third
    // animation above would have to be counted here as well.
    WriteSeed("mesh_file_fuzzer", "animation-frames", WrittenBytes(anim, { 2 + 4 * 2 }));
}

// The terrain files as the tile writes them; the fuzz target's input is two
// 16-bit lengths (".ter", ".dec"), the two files, then the ".wat".
void TerrainFileSeeds()
{
    KArray<TerrainVertex> vertices;
    // Nine vertices make a grid of 3 x 3, and i % 3 gives each row the same 0, 1, 2.
    for (int32_t i = 0; i < 9; ++i)
        vertices.Push(TerrainVertex { float(i % 3), { 0, 0, 1 }, { 1, 1, 1, 1 }, 0x01020304u });
    KArray<uint32_t> layers;
    layers.Push(3);
    KMemoryWriter ter;
    SerializeTerrainVertices(ter, vertices);
    uint8_t water = 1;
    float waterHeight = 0.5f;
    ArchiveU8(ter, water);
    ArchiveU32(ter, waterHeight);
    SerializeWordArray(ter, layers);
    KColor colour = kDefaultWaterColor;
    for (float* part : { &colour.r, &colour.g, &colour.b, &colour.a })
        ArchiveU32(ter, *part);

    // Two lists, the first with one decoration and the second empty, and below them two layer
    // numbers, one of them -1.
    KArray<KArray<Decoration>> decorations(2);
    decorations[0].Push(Decoration { { 1, 0, 0, 1 }, { 1, 1, 0 }, { 10, 20, 30 }, { 1, 1, 1 }, 0, {} });
    KArray<int32_t> decoLayers;
    decoLayers.Push(5);
    decoLayers.Push(-1);
    KMemoryWriter dec;
    SerializeDecorationLists(dec, decorations);
    SerializeRawArray(dec, decoLayers);

    KMemoryWriter wat;
    // Three pairs with the larger number first: 10 and 0, 200 and 100, -1 and -2. The last pair is
    // negative throughout, so a limit that starts from 0 would come out wrong.
    for (float limit : { 10.0f, 0.0f, 200.0f, 100.0f, -1.0f, -2.0f })
        ArchiveU32(wat, limit);
    KArray<KVector> points;
    points.Push(KVector { 0.5f, 0.5f, 0 });
    points.Push(KVector { 1.5f, 0.5f, 0 });
    KArray<uint32_t> values;
    values.Push(1);
    values.Push(2);
    SerializeVectorArray(wat, points);
    SerializeWordArray(wat, values);

    // Joins the files the way the target splits them: the lengths of the first two go in front,
    // low byte first, and the third takes whatever is left. A length has 16 bits, so the first two
    // files must stay below 65536 bytes.
    auto files = [](const Bytes& terBytes, const Bytes& decBytes, const Bytes& watBytes) {
        Bytes input { uint8_t(terBytes.size()), uint8_t(terBytes.size() >> 8), uint8_t(decBytes.size()),
                      uint8_t(decBytes.size() >> 8) };
        for (const Bytes* part : { &terBytes, &decBytes, &watBytes })
            input.insert(input.end(), part->begin(), part->end());
        return input;
    };
    WriteSeed("terrain_file_fuzzer", "three-files", files(WrittenBytes(ter), WrittenBytes(dec), WrittenBytes(wat)));
    Bytes old = WrittenBytes(ter);
    // Cuts off the last 16 bytes, the four floats of the water colour, which gives a file from
    // before that field was added. It depends on the colour being the last thing written above.
    old.resize(old.size() - 16);
    WriteSeed("terrain_file_fuzzer", "old-ter-alone", files(old, {}, {}));
}

// The splash picture: a screenshot as the device writes it, and BMPs of
// other depths as the decoder's tests build them.
void SplashBitmapSeeds()
{
    // Four bytes for each of the 3 x 2 pixels. Stepping by 37 gives 24 different byte values, so
    // an exchanged row or channel changes the picture.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 3 * 2 * 4; ++i)
        pixels.push_back(uint8_t(i * 37));
    WriteSeed("splash_bitmap_fuzzer", "screenshot-3x2", plat::gfx::EncodeImage(plat::gfx::ImageFileFormat::Bmp, 3, 2, pixels));
    using namespace image_files;
    WriteSeed("splash_bitmap_fuzzer", "bmp-24", MakeBmp(2, 2, { kBlack, kWhite, kWhite, Rgb { 1, 2, 3 } }));
    WriteSeed("splash_bitmap_fuzzer", "bmp-32", MakeBmp(2, 1, { kWhite, Rgb { 9, 8, 7 } }, 32));
}

// The command lines the launcher writes, and one a person types.
void CommandLineSeeds()
{
    LauncherContext context;
    // Only these fields are filled; the rest of the context keeps its defaults. The folder ends in
    // a backslash and the server name holds double-byte characters, both of which have to survive
    // the quoting of a command line.
    context.launcherFolder = "C:\\Game\\";
    context.serverName = "\xB5\xE7\xD0\xC5\xD2\xBB";
    context.serverFetchURL = "http://127.0.0.1:9/list.xml";
    WriteSeed("command_line_fuzzer", "launcher", BuildClientCommandLine(context, "42", "F1|F2|k|a"));
    WriteSeed("command_line_fuzzer", "typed", std::string("Talvor \"/opt/Talvor\" S W x -q N:P more"));
}

// The sample session's player: its feed, and one line of each kind.
void PlayFeedSeeds()
{
    // SAMPLE_DIR is a string literal joined to the path by the compiler. If the file cannot be
    // opened the text is empty, and so is the seed.
    std::ifstream in(SAMPLE_DIR "/Session/play.feed", std::ios::binary);
    WriteSeed("play_feed_fuzzer", "sample-play",
              std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    // Goes through the step kinds one after the other. The "down" and "up" of Control enclose
    // another key, so one key is held while the next is pressed.
    WriteSeed("play_feed_fuzzer", "every-step",
              std::string("# all\r\ntimeout 5\r\nstate 2\r\nunit 2002\r\noffline\r\nloaded\r\n"
                          "until Select_Count() > 0\r\nframes 3\r\nkey Enter\r\nloading 30\r\nshot\r\nhold W 2\r\n"
                          "type hello vale\r\nclick 320 346\r\ndown Control\r\nkey Z\r\nup Control\r\n"
                          "move 260 340\r\nhold LeftButton 3\r\nshot\r\nquit\r\n"));
}

// A settings file as the launcher's version writes leave it, with the
// message file's section beside it.
void ProfileSeeds()
{
    (void)plat::WriteProfileString("tlversion.vsn", "VERSION", "build", "57");
    (void)plat::WriteProfileString("tlversion.vsn", "VERSION", "ver", "\"1.0.57\"");
    (void)plat::WriteProfileString("tlversion.vsn", "local_setting", "local_str", " cn ");
    WriteSeed("profile_fuzzer", "version", MemoryFile("tlversion.vsn"));
    // A section without its closing bracket, a key without "=", a section and a key in other
    // letter cases, a value that contains "=" and a quotation mark that is not closed. Line ends
    // of both kinds occur, and the last line has none.
    WriteSeed("profile_fuzzer", "odd-lines",
              std::string("; note\n[VERSION\r\nbuild\r\n[ version ]\r\n=x\r\nBuild = 1 = 2\r\n[VERSION]\nver=\"a\nbto=9"));
    ForgetFuzzState();
}

// The shipped shader files, each after its profile's number in the fuzz
// target's list (vs_2_0, ps_2_0, vs_3_0, ps_3_0, ps_1_4).
void ShaderCodeSeeds()
{
    // The number is the position in the profile list above, so it must change if the target's list
    // is reordered. Position 3, ps_3_0, has no file here.
    const std::pair<const char*, uint8_t> files[] = { { "sky.vsh", 0 }, { "water.psh", 1 },
                                                      { "shadowVolumeSkin.vsh", 2 }, { "terrain1_4.psh", 4 } };
    for (const auto& [name, profile] : files) {
        std::ifstream file(fs::path(TALVOR_SHADER_DIR) / name, std::ios::binary);
        Bytes bytes { profile };
        bytes.insert(bytes.end(), std::istreambuf_iterator<char>(file), {});
        // The profile byte is always in the vector, so a size of 1 means the shader file was
        // missing or empty; no seed is written then.
        if (bytes.size() > 1)
            WriteSeed("shader_code_fuzzer", name, bytes);
    }
}

// Texture data files as image import makes them (the decoder gives the
// levels exactly as the file holds them), after the texture object's
// header as the fuzz target reads it: format, level count, width, height.
void TextureFileSeeds()
{
    using namespace image_files;
    // The first name ends in ".tga" although the bytes are a BMP, so the decoder is given an
    // ending that does not fit the content.
    const std::pair<const char*, Bytes> images[] = {
        { "from-bmp.tga", MakeBmp(4, 2, { kBlack, kWhite, kWhite, Rgb { 1, 2, 3 }, kBlack, kWhite, kWhite, kBlack }) },
        { "from-dxt1.dds", MakeDds("DXT1", 8, 8, 4, 32 + 8 + 8 + 8) },
        { "from-dxt5.dds", MakeDds("DXT5", 4, 8, 0, 32) },
    };
    for (const auto& [name, file] : images) {
        KDecodedImage image;
        if (!DecodeImageBytes(file.data(), file.size(), name, image))
            continue;
        // Six bytes in front of the pixels, width and height with the low byte first: a picture of
        // 4 x 2 has 4, 0, 2, 0 there. Format and level count have one byte each.
        Bytes input { uint8_t(image.format), uint8_t(image.mipCount), uint8_t(image.width), uint8_t(image.width >> 8),
                      uint8_t(image.height), uint8_t(image.height >> 8) };
        input.insert(input.end(), image.pixels.begin(), image.pixels.end());
        WriteSeed("texture_file_fuzzer", name, input);
    }
}

// A small TrueType face, built table by table: "A" a square, one double-byte
// character a triangle, both in a format-4 character map. Real faces are
// hundreds of kilobytes, which would slow every run of the target.
class TrueTypeWriter {
public:
    // TrueType numbers have the high byte first, the opposite of the project's own files: 0x4E2D
    // becomes 4E 2D. Only the low 16 bits of the argument are written, so a negative number can be
    // passed after a cast to uint16_t.
    void U16(Bytes& out, uint32_t value) { out.insert(out.end(), { uint8_t(value >> 8), uint8_t(value) }); }
    void U32(Bytes& out, uint32_t value)
    {
        U16(out, value >> 16);
        U16(out, value & 0xFFFF);
    }
    // The tag must have exactly four characters, since File() copies it as it is into a record of
    // fixed size. The order of the calls does not matter, because File() sorts the tables.
    void Table(const char* tag, Bytes bytes) { m_tables.emplace_back(tag, std::move(bytes)); }

    // The offset table, the records sorted by tag, then each table padded
    // to four bytes.
    Bytes File()
    {
        std::sort(m_tables.begin(), m_tables.end());
        Bytes out;
        const uint32_t count = uint32_t(m_tables.size());
        uint32_t power = 1, log = 0;
        // Finds the largest power of two that is not above the table count, for the header's
        // binary search fields. Nine tables give power 8 and log 3, so the fields are 8 x 16 =
        // 128, 3 and 144 - 128 = 16.
        while (power * 2 <= count) {
            power *= 2;
            ++log;
        }
        U32(out, 0x00010000);
        U16(out, count);
        U16(out, power * 16);
        U16(out, log);
        U16(out, count * 16 - power * 16);
        // The first table starts behind the 12 header bytes and the 16-byte records: with nine
        // tables at 12 + 144 = 156.
        uint32_t offset = 12 + 16 * count;
        for (auto& [tag, bytes] : m_tables) {
            out.insert(out.end(), tag.begin(), tag.end());
            Bytes padded = bytes;
            // Rounds up to a multiple of four, 29 to 32 for instance. The checksum is a sum of
            // whole 32-bit words and so needs the padded copy, while the record below gives the
            // length without padding. The offset moves on by the padded size.
            padded.resize((padded.size() + 3) & ~size_t(3));
            uint32_t sum = 0;
            for (size_t i = 0; i < padded.size(); i += 4)
                sum += uint32_t(padded[i]) << 24 | uint32_t(padded[i + 1]) << 16 | uint32_t(padded[i + 2]) << 8
                    | padded[i + 3];
            U32(out, sum);
            U32(out, offset);
            U32(out, uint32_t(bytes.size()));
            offset += uint32_t(padded.size());
        }
        // Has to write the tables in the same order and with the same padding as the offsets were
        // counted above. Padding the whole output works because the records end at a multiple of
        // four.
        for (auto& [tag, bytes] : m_tables) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            out.resize((out.size() + 3) & ~size_t(3));
        }
        return out;
    }

private:
    std::vector<std::pair<std::string, Bytes>> m_tables;
};

Bytes SmallTrueTypeFace()
{
    TrueTypeWriter w;
    // Glyphs: none, a square, a triangle; points on the curve, coordinates
    // as 16-bit deltas.
    const std::vector<std::vector<std::pair<int, int>>> outlines = {
        {}, { { 100, 0 }, { 100, 700 }, { 800, 700 }, { 800, 0 } }, { { 100, 0 }, { 450, 700 }, { 800, 0 } }
    };
    Bytes glyf, loca, hmtx;
    for (const auto& points : outlines) {
        // Each entry is where a glyph starts, in 16-bit words. The square takes 34 bytes and the
        // triangle 29, padded to 30, so the table becomes 0, 0, 17, 32. Two equal entries in a row
        // mean that glyph 0 has no outline.
        w.U16(loca, uint32_t(glyf.size() / 2));
        w.U16(hmtx, 1024);
        w.U16(hmtx, points.empty() ? 0 : 100);
        // Leaves only after the position and the width are written, so that both tables keep an
        // entry for the empty glyph and the later glyph numbers stay right.
        if (points.empty())
            continue;
        w.U16(glyf, 1);
        for (uint32_t bound : { 100, 0, 800, 700 })
            w.U16(glyf, bound);
        // The number of the contour's last point, not the count: 3 for the square and 2 for the
        // triangle. The 0 behind it says that there are no instructions.
        w.U16(glyf, uint32_t(points.size() - 1));
        w.U16(glyf, 0);
        for (size_t i = 0; i < points.size(); ++i)
            glyf.push_back(0x01);
        // All x values come before all y values, each as the difference from the point before. For
        // the square the x values are 100, 0, 700, 0 and the y values 0, 700, 0, -700, the last
        // stored as 0xFD44.
        for (int axis = 0; axis < 2; ++axis) {
            int last = 0;
            for (const auto& point : points) {
                const int value = axis == 0 ? point.first : point.second;
                w.U16(glyf, uint32_t(uint16_t(int16_t(value - last))));
                last = value;
            }
        }
        // Short offsets count 16-bit words.
        if (glyf.size() % 2)
            glyf.push_back(0);
    }
    // One entry more than there are glyphs, because a glyph's length is the distance to the next
    // entry. Without it the triangle would have no end.
    w.U16(loca, uint32_t(glyf.size() / 2));
    const uint32_t glyphs = uint32_t(outlines.size());

    Bytes head;
    w.U32(head, 0x00010000);
    w.U32(head, 0x00010000);
    w.U32(head, 0);
    w.U32(head, 0x5F0F3CF5);
    w.U16(head, 0x000B);
    w.U16(head, 1024);
    // Leaves the two 8-byte times, created and modified, at zero.
    head.resize(head.size() + 16);
    for (uint32_t bound : { 100, 0, 800, 700 })
        w.U16(head, bound);
    // The fourth of these values, 0, declares that "loca" uses short offsets. It has to agree with
    // the halved 16-bit positions written above.
    for (uint32_t value : { 0, 8, 2, 0, 0 })
        w.U16(head, value);

    Bytes hhea;
    w.U32(hhea, 0x00010000);
    for (uint32_t value : { 800u, uint32_t(uint16_t(-200)), 0u, 1024u, 0u, 0u, 800u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u })
        w.U16(hhea, value);
    // The number of width records. Being equal to the glyph count, it says that "hmtx" holds a
    // full pair of width and left edge for each glyph.
    w.U16(hhea, glyphs);

    Bytes maxp;
    w.U32(maxp, 0x00010000);
    // The limits a renderer may reserve memory from: the glyph count, then 4 points and 1 contour
    // at most. An outline with more points than the square would need a higher number here.
    for (uint32_t value : { glyphs, 4u, 1u, 0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u })
        w.U16(maxp, value);

    // One format-4 map: "A" to 1, U+4E2D to 2, and the closing segment.
    const uint32_t ends[] = { 0x41, 0x4E2D, 0xFFFF };
    // Each delta is added to the character code modulo 65536. For "A", 0x41 + 0xFFC0 = 0x10001,
    // which leaves 1, the square; U+4E2D gives 2 in the same way, and 0xFFFF + 1 gives 0, the
    // empty glyph.
    const uint32_t deltas[] = { uint16_t(1 - 0x41), uint16_t(2 - 0x4E2D), 1 };
    Bytes map;
    w.U16(map, 4);
    // The table's length: 16 fixed bytes, among them the padding word between the two lists, and 8
    // bytes for each of the three segments, 40 in all.
    w.U16(map, 16 + 8 * 3);
    w.U16(map, 0);
    // Twice the segment count, then the binary search values for three segments: 2 x 2 = 4, the
    // exponent 1 and the rest 6 - 4 = 2.
    for (uint32_t value : { 6u, 4u, 1u, 2u })
        w.U16(map, value);
    for (uint32_t end : ends)
        w.U16(map, end);
    w.U16(map, 0);
    // The starts are the same list as the ends, because each segment covers a single character.
    for (uint32_t start : ends)
        w.U16(map, start);
    for (uint32_t delta : deltas)
        w.U16(map, delta);
    // A range offset of 0 tells the reader to use the delta and not a glyph list, so none follows.
    for (int i = 0; i < 3; ++i)
        w.U16(map, 0);
    Bytes cmap;
    for (uint32_t value : { 0, 1, 3, 1 })
        w.U16(cmap, value);
    // The map starts directly after the 4-byte header and the one 8-byte record, which names
    // platform 3 and encoding 1, the Windows Unicode pair.
    w.U32(cmap, 12);
    cmap.insert(cmap.end(), map.begin(), map.end());

    Bytes name;
    for (uint32_t value : { 0, 0, 6 })
        w.U16(name, value);
    Bytes post;
    // Version 3.0 has no glyph names, so the fixed 32 bytes are the whole table.
    w.U32(post, 0x00030000);
    post.resize(32);

    w.Table("cmap", cmap);
    w.Table("glyf", glyf);
    w.Table("head", head);
    w.Table("hhea", hhea);
    w.Table("hmtx", hmtx);
    w.Table("loca", loca);
    w.Table("maxp", maxp);
    w.Table("name", name);
    w.Table("post", post);
    return w.File();
}

// Font faces: the small face above.
void FontFileSeeds()
{
    WriteSeed("font_file_fuzzer", "small-face.ttf", SmallTrueTypeFace());
}

} // namespace

// The path map with the zone files of its top row, and routes along that
// row, around the obstacle, to a zone without nodes and off the map.
void PathMapSeeds()
{
    const std::string routes = FuzzRoute(100, 100, 500, 100) + FuzzRoute(250, 100, 350, 100)
                               + FuzzRoute(100, 100, 100, 500) + FuzzRoute(0x8000 | 5, 10, 300, 100);
    // The order is the input's format: the map, the routes, then the zone files from zone 0
    // upwards. A zone file has no number with it here, so its place in the list says which zone it
    // is.
    std::vector<std::string> parts { FuzzPathMap(), routes };
    for (int32_t zone = 0; zone < kFuzzMapZones; ++zone)
        parts.push_back(FuzzZoneFileText(zone));
    WriteSeed("path_map_fuzzer", "top-row", JoinInputParts(parts));
    WriteSeed("path_map_fuzzer", "no-zone-files", JoinInputParts({ FuzzPathMap(), routes }));
    // Here a file stands alone and needs its zone number in front. It is built as a string of
    // length 1 so that zone 0 gives a real zero byte and not an empty text.
    for (int32_t zone : { 0, 1, 2, 4 })
        WriteSeed("zone_file_fuzzer", ("zone" + std::to_string(zone)).c_str(),
                  std::string(1, char(zone)) + FuzzZoneFileText(zone));
}

Bytes SampleFile(const char* relative)
{
    // A file that cannot be opened gives no bytes and no error. TableLoaderSeeds and
    // AllPackageSeeds depend on that when they try names and skip the empty results.
    std::ifstream in(fs::path(SAMPLE_DIR) / relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SampleText(const char* relative)
{
    Bytes bytes = SampleFile(relative);
    return std::string(bytes.begin(), bytes.end());
}

// The sample's region file on its level of 4 x 4 sectors, and one with
// world-map pictures, music and overlapping regions.
void RegionMapSeeds()
{
    // The switch byte in front of the region text, 1 | 4 = 5, holds a 1 for each direction of the
    // level, two bits apart.
    const char levelSize = char(1 | 1 << 2);
    WriteSeed("region_map_fuzzer", "sample-vale", levelSize + SampleText("Table/Regions/SampleVale.xml"));
    XmlNode regions("Regions");
    regions.Add(XmlNode("DefaultBackground").Set("music", "Music\\field.mp3"));
    // "Town" covers x from -50 to 50 and "Gate" x from 40 to 140, so both contain the strip from
    // 40 to 50 for y from 0 to 30. A point there tests which region wins.
    regions.Add(XmlNode("Region").Set("name", "Town").Set("minx", -50).Set("miny", -50).Set("maxx", 50).Set("maxy", 50)
                    .Set("zone", 4).Set("client_map", 2).Set("player_rule", 1).Set("force", 7)
                    .Set("client_music", "Music\\town.mp3"));
    regions.Add(XmlNode("Region").Set("name", "Gate").Set("minx", 40).Set("miny", 0).Set("maxx", 140).Set("maxy", 30));
    XmlNode maps("ClientMaps");
    // The two maps and the icon refer to each other: map 2 has map 1 as its parent, the icon on
    // map 1 leads to map 2, and "Town" uses map 2. Changing an id means changing all of these.
    maps.Add(XmlNode("ClientMap").Set("id", 1).Set("parent", -1).Set("tex", "map.world")
                 .Add(XmlNode("Icon").Set("name", "town").Set("maplink", 2)));
    maps.Add(XmlNode("ClientMap").Set("id", 2).Set("parent", 1).Set("minx", -200).Set("maxx", 200));
    XmlNode root("RegionMap");
    root.Set("client_map", "Level1").Set("player_rule", 3).Add(std::move(maps)).Add(std::move(regions));
    WriteSeed("region_map_fuzzer", "pictures-and-music", levelSize + root.Text());
}

// A record of the deciphered script archive.
std::string ArchiveRecord(const std::string& name, const std::string& bytes)
{
    // For the name "a.lua" and the bytes "x=1" this gives "$a.lua$3$x=1". The size tells where the
    // bytes end, so they may contain "$" themselves; the name may not.
    return "$" + name + "$" + std::to_string(bytes.size()) + "$" + bytes;
}

// The sample's login interface as the script archive holds it: its list
// first, then the layout and the scripts.
std::string SampleInterfaceArchive()
{
    // The records use backslashes in their names, the form in which the interface lists refer to
    // files, while the sample files on disk are opened with "/".
    return ArchiveRecord("Login.xml", SampleText("Login.xml"))
           + ArchiveRecord("Interface\\Login.xml", SampleText("Interface/Login.xml"))
           + ArchiveRecord("Interface\\Login.lua", SampleText("Interface/Login.lua"))
           + ArchiveRecord("Interface\\Common.lua", SampleText("Interface/Common.lua"));
}

void ScriptArchiveSeeds()
{
    const std::string plain = SampleInterfaceArchive();
    // The first byte tells the target the form: 0 for plain records as here, 1 for the enciphered
    // file below.
    WriteSeed("script_archive_fuzzer", "records", std::string(1, '\0') + plain);
    // The file itself, enciphered as the archive tool does.
    static const uint8_t kKey[kScriptArchiveKeySize] = { 0x3a, 0x7c, 0x19, 0xe0, 0x5b, 0x42, 0xd8, 0xf6, 0x1c, 0x93,
                                                         0xa0, 0xe7, 0x74, 0x2b, 0xd5, 0x18, 0x6f, 0xe2, 0x0c, 0x9b,
                                                         0x8d, 0x31, 0x54, 0xa7, 0xe9, 0x6b, 0x0f, 0x2c, 0x48, 0xd1,
                                                         0xa3, 0x75 };
    Bytes file(plain.begin(), plain.end());
    // The cipher works on whole blocks of 16 bytes, so the text is filled up with zeros: 33 bytes
    // become 48, and a length that already fits stays as it is.
    file.resize((file.size() + 15) / 16 * 16);
    KAesCipher cipher;
    cipher.SetKey(kKey, kScriptArchiveKeySize);
    cipher.Encrypt(file.data(), int32_t(file.size()), 1, 1);
    // Added only after the encryption, which changes the buffer in place and would otherwise cover
    // the switch byte as well.
    file.insert(file.begin(), 1);
    WriteSeed("script_archive_fuzzer", "enciphered", file);

    // This target takes the records directly, so there is no switch byte in front.
    WriteSeed("interface_load_fuzzer", "sample-login", plain);
    // An interface list naming an add-on, whose list names a layout with a
    // script, and the digest file the check reads.
    WriteSeed("interface_load_fuzzer", "add-on",
              ArchiveRecord("GamePlay.xml", "<FILE file=\"Interface\\Login.xml\"/>\r\n<INTERFACE file=\"addon.xml\"/>\r\n")
                  + ArchiveRecord("Interface\\Login.xml", SampleText("Interface/Login.xml"))
                  + ArchiveRecord("addon.xml", "<FILE file=\"addon\\frames.xml\"/>\r\n")
                  + ArchiveRecord("addon\\frames.xml",
                                  "<Frame name=\"AddonFrame\"><Script file=\"addon\\code.lua\"/></Frame>\r\n")
                  + ArchiveRecord("addon\\code.lua", "local n = 1\r\n")
                  + ArchiveRecord("interface\\Encrypted.dat", "00FF00FF"));
}

Bytes Frames(const std::vector<loopback::BodyWriter>& bodies)
{
    // The counterpart of ServerFrames for the state targets: the frames come from the loopback
    // server's own FrameOf and follow each other without a switch byte in front.
    Bytes frames;
    for (const loopback::BodyWriter& body : bodies) {
        Bytes frame = FrameOf(body.bytes().data(), body.bytes().size());
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    return frames;
}

loopback::CharacterRecord SeedCharacter(const char* name, uint8_t deleteFlag)
{
    loopback::CharacterRecord record;
    record.name = name;
    record.deleteFlag = deleteFlag;
    // The time is set only together with the flag, so that a character that is not being deleted
    // has no time left in its record.
    record.deleteTime = deleteFlag ? 1700000000u : 0u;
    record.displayId = 1;
    record.hairId = 2;
    record.headId = 3;
    record.level = 12;
    record.professionId = 1;
    record.items[0] = 501;
    return record;
}

// The front-end states' messages as the loopback game server writes them.
void StateMessageSeeds()
{
    using namespace loopback;
    BodyWriter permute(1111);
    // The same formula as in WorldListSeeds but modulo 16. As 5 and 16 have no common factor, each
    // place from 0 to 15 occurs once, and the key table it describes is valid.
    for (uint8_t i = 0; i < 16; ++i)
        permute.u8(uint8_t((i * 5 + 3) % 16));
    BodyWriter set(1153);
    set.u8(2).u8(0x5a).u8(7).u8(0xc3);
    WriteSeed("login_message_fuzzer", "keys-then-refusals", Frames({ permute, set, reloginRefused(), transferRefused() }));
    WriteSeed("login_message_fuzzer", "accepted", Frames({ std::move(BodyWriter(478).u32(1).u32(2)) }));

    const std::vector<CharacterRecord> records { SeedCharacter("Lin", 0), SeedCharacter("Mo", 1) };
    BodyWriter lines(1171);
    // The 2 counts the lines that follow, each with name, address, port and a state byte. The
    // second has the unusual state 9 and a host name in place of an address.
    lines.u32(2).str("one").str("127.0.0.1").u16(7001).u8(1).str("two").str("host").u16(7002).u8(9);
    WriteSeed("select_char_message_fuzzer", "list-and-lines",
              Frames({ characterList("", 5000, records), lines, lineReady(), BodyWriter(1380) }));
    WriteSeed("select_char_message_fuzzer", "replies",
              Frames({ characterList("", 0, records), characterUpdate(records[0]), deleteReply(0, 1700000100u),
                       undeleteReply(0), renameReply("Lin", 0) }));
    WriteSeed("create_char_message_fuzzer", "accepted", Frames({ createCharAccepted(SeedCharacter("New", 0)) }));
    WriteSeed("create_char_message_fuzzer", "refused", Frames({ createCharRefused(3) }));
}

// "msg" files for the play state and the character selection.
void XmlMessageSeeds()
{
    WriteSeed("xml_message_fuzzer", "play-fields",
              std::string(1, char(CS_InGame))
                  + "<MsgType value=\"1422\"/>\r\n<Uint value=\"7\"/>\r\n<Ushort value=\"3\"/>\r\n<Uchar value=\"1\"/>\r\n"
                    "<Float value=\"0.5\"/>\r\n<KString value=\"ab\"/>\r\n<KVector x=\"1\" y=\"2\" z=\"3\"/>\r\n");
    // The same fields in the same order as the binary 1171 message in StateMessageSeeds, with one
    // line instead of two. The byte in front is the number of the client state that is to receive
    // it.
    WriteSeed("xml_message_fuzzer", "selection-lines",
              std::string(1, char(CS_SelectChar))
                  + "<MsgType value=\"1171\"/>\r\n<Uint value=\"1\"/>\r\n<KString value=\"one\"/>\r\n"
                    "<KString value=\"127.0.0.1\"/>\r\n<Ushort value=\"7001\"/>\r\n<Uchar value=\"1\"/>\r\n");
}

// The sample's packages as its writer made them, and an image for the
// texture import of each kind.
void EditorFileSeeds()
{
    using namespace image_files;
    // The file is read twice, once for its address and once for its size. The first temporary
    // lives until the end of the statement, long enough for the string to copy its bytes.
    const std::string level(reinterpret_cast<const char*>(SampleFile("Packages/Level/samplevale").data()),
                            SampleFile("Packages/Level/samplevale").size());
    const std::string hero(reinterpret_cast<const char*>(SampleFile("Packages/Character/samplehero").data()),
                           SampleFile("Packages/Character/samplehero").size());
    const Bytes bmp = MakeBmp(2, 2, { kBlack, kWhite, kWhite, Rgb { 1, 2, 3 } });
    Bytes tga = MakeTgaHeader(2, 4, 4);
    // Fills the 4 x 4 picture with four bytes for each pixel, 64 in all.
    tga.resize(tga.size() + 4 * 4 * 4, 0x7f);
    const Bytes dds = MakeDds("DXT1", 8, 8, 4, 32 + 8 + 8 + 8);
    // The second part starts with a byte for the kind of image: 0 for BMP, 1 for TGA and 2 for
    // DDS. The last seed leaves the package part empty but keeps its place, so the image is still
    // the second part.
    WriteSeed("editor_files_fuzzer", "level-and-bmp",
              JoinInputParts({ level, std::string(1, '\0') + std::string(bmp.begin(), bmp.end()) }));
    WriteSeed("editor_files_fuzzer", "hero-and-tga",
              JoinInputParts({ hero, std::string(1, '\1') + std::string(tga.begin(), tga.end()) }));
    WriteSeed("editor_files_fuzzer", "dds", JoinInputParts({ "", std::string(1, '\2') + std::string(dds.begin(), dds.end()) }));
}

// Each table of the list from the list's own sample rows, as a plain table,
// as the ".tbl" a load writes of it, or as an XML document; the sample
// installation's tables under the keys its engine settings give them.
void TableLoaderSeeds()
{
    const auto& loaders = FuzzedTableLoaders();
    auto seed = [](size_t index, uint8_t form, const std::string& key, const char* suffix, const std::string& text) {
        // Two bytes go before the text: the table's position in the loader list and the form, 0
        // for a plain table, 1 for ".tbl" and 2 for XML. The position is only valid for the
        // present list, so the seeds have to be made again when an entry is added or moved.
        std::string input = std::string(1, char(index)) + char(form) + text;
        WriteSeed("table_loader_fuzzer", (key + suffix).c_str(), input);
    };
    auto tbl = [](const std::string& csv) {
        KArray<uint8_t> image = EncipherTableImage(reinterpret_cast<const uint8_t*>(csv.data()), int32_t(csv.size()));
        return std::string(image.begin(), image.end());
    };
    std::map<std::string, std::string> installed;
    std::istringstream settings(SampleText("ClassConfig/KGameEngine.ini"));
    for (std::string line; std::getline(settings, line);) {
        // getline splits at the line feed and leaves the carriage return, which would otherwise
        // become part of the file name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t equals = line.find('=');
        // For "itemTable=Table\items" the key is "itemTable" and the file "items", since 7 skips
        // the "=" and the six characters of the folder. A line that ends in "=" is harmless:
        // comparing from the end of the text finds no match.
        if (equals != std::string::npos && line.compare(equals + 1, 6, "Table\\") == 0) {
            std::string file = line.substr(equals + 7);
            std::string text = SampleText(("Table/" + file).c_str());
            // The settings may name a file without its ending, so the bare name is tried first,
            // then ".csv", then ".tbl". The first that has content wins, and a table without a
            // file gets no entry.
            for (const char* extension : { ".csv", ".tbl" }) {
                if (text.empty())
                    text = SampleText(("Table/" + file + extension).c_str());
            }
            if (!text.empty())
                installed[line.substr(0, equals)] = text;
        }
    }
    for (size_t i = 0; i < loaders.size(); ++i) {
        const GameTableEntry& entry = *loaders[i];
        const std::string key = entry.configKey;
        // Two tables that are loaded together need both texts in one input. at() throws if the
        // sample rows of either are missing, so a new pair needs its samples first. These entries
        // get no XML seed and none from the installation.
        if (entry.loadPair) {
            std::string second = kSampleTables.at(entry.secondKey);
            seed(i, 0, key, "-csv", JoinInputParts({ kSampleTables.at(key), second }));
            seed(i, 1, key, "-tbl", JoinInputParts({ tbl(kSampleTables.at(key)), tbl(second) }));
            continue;
        }
        if (auto csv = kSampleTables.find(key); csv != kSampleTables.end()) {
            seed(i, 0, key, "-csv", csv->second);
            seed(i, 1, key, "-tbl", tbl(csv->second));
        }
        if (auto xml = kSampleXml.find(key); xml != kSampleXml.end())
            seed(i, 2, key, "-xml", xml->second);
        if (auto sample = installed.find(key); sample != installed.end()) {
            // A document is told by its first character, "<", which may come after the three bytes
            // of a UTF-8 byte order mark.
            const bool document = sample->second.rfind("<", 0) == 0 || sample->second.rfind("\xEF\xBB\xBF<", 0) == 0;
            // The sample's quest table is enciphered already, under the session's key.
            const bool image = key == "questTable";
            seed(i, document ? 2 : image ? 1 : 0, "sample-" + key, "", sample->second);
        }
    }
}

// Every package of the sample installation, each made by its own writer.
void AllPackageSeeds()
{
    for (const char* path : { "Packages/Level/samplevale", "Packages/Character/samplehero",
                              "Packages/Interface/interface", "Packages/System/system", "Packages/System/editorui",
                              "Packages/Actions/heroacts", "Packages/Sound/samplesound",
                              "ActorViewer/Packages/Level/viewerstage" }) {
        Bytes bytes = SampleFile(path);
        // A package that is not in the sample installation is left out. The seed takes the last
        // part of the path as its name, so two packages with the same file name would overwrite
        // each other.
        if (!bytes.empty())
            WriteSeed("all_package_fuzzer", fs::path(path).filename().c_str(), bytes);
    }
    KPackage* package = CreatePackage("every", "");
    MakeObjects(package);
    package->Save();
    WriteSeed("all_package_fuzzer", "fuzz-classes", MemoryFile("pkg\\every"));
    ForgetFuzzState();
}

// Runs of the play message seeds: all of them in one stay, each twice in a
// row, and each after the one before it.
void PlaySequenceSeeds()
{
    // Takes pointers so that the same body can stand in a run twice without being copied first.
    auto frames = [](std::initializer_list<const Bytes*> bodies) {
        Bytes run;
        for (const Bytes* body : bodies) {
            Bytes frame = FrameOf(body->data(), body->size());
            run.insert(run.end(), frame.begin(), frame.end());
        }
        return run;
    };
    // The bodies follow each other in the order in which they were first written.
    Bytes all;
    for (const Bytes& body : gPlayBodies) {
        Bytes frame = FrameOf(body.data(), body.size());
        all.insert(all.end(), frame.begin(), frame.end());
    }
    WriteSeed("play_sequence_fuzzer", "every-message", all);
    // With n bodies this gives n seeds with a repeated message and n - 1 with a pair of
    // neighbours, since the first has none before it. The numbers are positions, so a play message
    // seed added in the middle renames those behind it. Writing to this target does not add to the
    // list that the loop runs over.
    for (size_t i = 0; i < gPlayBodies.size(); ++i) {
        const Bytes& body = gPlayBodies[i];
        WriteSeed("play_sequence_fuzzer", ("twice-" + std::to_string(i)).c_str(), frames({ &body, &body }));
        if (i > 0)
            WriteSeed("play_sequence_fuzzer", ("after-" + std::to_string(i)).c_str(),
                      frames({ &gPlayBodies[i - 1], &body }));
    }
}

// Markup as chat and scripts bring it, then keys: moving, selecting with
// Shift held, copying, cutting and pasting with Ctrl held, deleting both ways,
// typing single and double-byte characters.
void EditMarkupSeeds()
{
    // Two bytes an event (EditMarkupFuzzer.cpp): 0 key, 1 character, 2 wide
    // character, 3 modifiers held, 4 cursor from a point, 5 left button.
    const std::string keys = std::string("\x00\x02\x00\x00\x03\x02\x00\x03\x03\x00\x00\x09\x00\x0A", 14)
                             + "\x03\x01\x00\x0B\x03\x00\x01a\x01<\x01&\x01 \x02\x44\x00\x06\x00\x07"
                             + std::string("\x04\x21\x05\x00\x00\x04\x00\x05", 8);
    // Between them the texts hold the layout tags, links and pictures with attributes in both
    // quoting styles, character entities beside double-byte text, and nothing at all, so the same
    // keys also meet an empty edit.
    const char* markups[] = {
        "a<s/>b<tab/>c<tabl/>d<n/>e<e i=5/>",
        "<t r=1 g=0.5 b=0 t='Hi %u' s='Show 1 \"x\"' c=1/><t ip=123 s='a'/><t t='%u' p='interface.icon'/>",
        "x &amp; y &lt;z&gt; \xC4\xE3 long text that wraps and wraps again",
        "",
    };
    int n = 0;
    for (const char* markup : markups) {
        std::string name = "markup-" + std::to_string(n++);
        // Three parts: the starting markup, the key events, and the text a paste can bring in,
        // which carries a tag of its own.
        WriteSeed("edit_markup_fuzzer", name.c_str(), JoinInputParts({ markup, keys, "pasted <e i=5/> text" }));
    }
}

// The line readers' files as a person writes them.
void LineReaderSeeds()
{
    // The five parts stand in the order in which LineReaderFuzzer takes them: commands, keys, kept
    // meshes, resources to clear and the header value. One of the commands runs the file again,
    // and so does a key.
    WriteSeed("line_reader_fuzzer", "every-reader",
              JoinInputParts({ "setCamLoc %1 %1 %0\r\nrun commands.txt %2\r\n\r\n  cineLoc\r\n",
                               "F5=setCamLoc 1 2 3\r\nTab = run commands.txt\r\nNoSuchKey=quit\r\n=x\r\nA\r\n",
                               "samplevale.Stone\r\n  samplevale.Tree  \r\n",
                               "Resource\\StaticMesh\\samplevale\\Stone.gmh\r\nResource\\a&b%c.dds\r\n\"q\".x\r\n",
                               "bytes 100-199/200" }));
    // Argument references with a missing, negative or malformed number. The empty texts in the
    // middle hold the places of the three files between, so that the last one still arrives as the
    // header value.
    WriteSeed("line_reader_fuzzer", "bad-references",
              JoinInputParts({ "a %3\r\nb %-1\r\nc %\r\nd %0x\r\n", "", "", "", "bytes x-1/2" }));
}

// Runs the seed functions one after the other. The fuzz classes and the memory files have to be
// prepared before the first of them, and the message functions have to come before
// PlaySequenceSeeds.
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 2;
    }
    // Made absolute before PrepareFuzzing and the seed functions run, and so before one of them
    // could change the working directory.
    gOut = fs::absolute(argv[1]);
    PrepareFuzzing();
    PackageSeeds();
    ConfigSeeds();
    ImageSeeds();
    PngSeeds();
    SoundSeeds();
    ObjectTextSeeds();
    TokenSeeds();
    NetFrameSeeds();
    UnitPropertySeeds();
    WorldListSeeds();
    PlayItemSeeds();
    PlayMessageSeeds();
    InstanceMessageSeeds();
    GuildMessageSeeds();
    PetBoothSeeds();
    ZipSeeds();
    UpdateJournalSeeds();
    LauncherReplySeeds();
    TableSeeds();
    LauncherFileSeeds();
    MeshFileSeeds();
    TerrainFileSeeds();
    SplashBitmapSeeds();
    CommandLineSeeds();
    ProfileSeeds();
    ShaderCodeSeeds();
    TextureFileSeeds();
    FontFileSeeds();
    ServerScriptSeeds();
    PlayFeedSeeds();
    PathMapSeeds();
    RegionMapSeeds();
    ScriptArchiveSeeds();
    StateMessageSeeds();
    XmlMessageSeeds();
    EditorFileSeeds();
    TableLoaderSeeds();
    AllPackageSeeds();
    // Must stay behind the five calls that write play messages, PlayItemSeeds up to PetBoothSeeds;
    // earlier, its runs would lack the bodies that are not collected yet.
    PlaySequenceSeeds();
    EditMarkupSeeds();
    LineReaderSeeds();
    return 0;
}
