#pragma once
// Shared pieces of the play state's tests: a stub of the play state's
// neighbours, installed for the test's life, that records the events and
// requests in order and has a settable server time and character name; and
// received bodies copied into heap blocks of exactly their size, so that the
// sanitizer build sees any read past a body's end.

#include "EventArg.h"
#include "LoopbackCodec.h"
#include "NetMessage.h"
#include "PlayServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// One event as a printable line: `878 (int 1, float 2.5, string "Lin")`;
// unit updates start with "unit".
inline std::string TraceLine(const char* prefix, int32_t id, const EventArg* args, int32_t count)
{
    std::string line = prefix + std::to_string(id) + " (";
    for (int32_t i = 0; i < count; ++i) {
        char text[64];
        const EventArg& arg = args[i];
        switch (arg.type) {
        case EventArg::Int: snprintf(text, sizeof text, "int %d", arg.value.i); break;
        case EventArg::Float: snprintf(text, sizeof text, "float %g", double(arg.value.f)); break;
        case EventArg::Bool: snprintf(text, sizeof text, "bool %s", arg.value.b ? "true" : "false"); break;
        case EventArg::Int64: snprintf(text, sizeof text, "int64 %lld", (long long)arg.value.i64); break;
        case EventArg::String: snprintf(text, sizeof text, "string \""); break;
        default: snprintf(text, sizeof text, "type %d", arg.type); break;
        }
        line += i ? ", " : "";
        line += text;
        if (arg.type == EventArg::String)
            line += std::string(arg.value.s) + "\"";
    }
    return line + ")";
}

class StubPlayServices : public PlayServices {
public:
    StubPlayServices() { InstallPlayServices(this); }
    ~StubPlayServices() override { InstallPlayServices(nullptr); }
    StubPlayServices(const StubPlayServices&) = delete;
    StubPlayServices& operator=(const StubPlayServices&) = delete;

    int32_t ServerTime() const override { return serverTime; }
    int32_t ChatCacheMax() const override { return chatCacheMax; }
    const char* MyUnitName() const override { return myUnitName.c_str(); }
    void FireGameEvent(int32_t id, const EventArg* args, int32_t count) override
    {
        trace.push_back(TraceLine("", id, args, count));
    }
    void FireUnitUpdate(int32_t propertyIndex, const EventArg* args, int32_t count) override
    {
        trace.push_back(TraceLine("unit ", propertyIndex, args, count));
    }
    void SendLocked(NetMessage& message) override
    {
        sent.emplace_back(message.Data(), message.Data() + message.TotalSize());
    }
    void DestroyAllUnits() override { trace.push_back("destroy all units"); }
    // Entering a level and leaving the world, recorded in the trace.
    void LoadInterface(const char* fileName) override { trace.push_back(std::string("interface ") + fileName); }
    void DrawFrame() override { trace.push_back("draw frame"); }
    void PresentFrame() override { trace.push_back("present"); }
    void SetLoadBudget(uint32_t bytes) override { trace.push_back("load budget " + std::to_string(bytes)); }
    void LoadLevel(const char* name) override { trace.push_back(std::string("level \"") + name + "\""); }
    void ResetLoginRetries() override { trace.push_back("login retries reset"); }
    void ClearInstanceMatchWait() override { trace.push_back("instance match wait cleared"); }
    void QuitProgram() override { trace.push_back("quit"); }
    // Moving between servers, recorded in the trace; the line change's
    // frames only counted.
    void SetInstanceServerLogin(bool toInstance) override
    {
        trace.push_back(std::string("instance server login ") + (toInstance ? "on" : "off"));
    }
    void SetEnterGameNumber(uint32_t number) override { trace.push_back("enter game number " + std::to_string(number)); }
    void UnloadInterface() override { trace.push_back("interface unloaded"); }
    void RequestRelogin() override { trace.push_back("relogin requested"); }
    void RunLineChange(float) override { ++lineChangeFrames; }

    int32_t serverTime { 0 };
    int32_t chatCacheMax { 100 };
    int32_t lineChangeFrames { 0 };
    std::string myUnitName;
    // Every event in order, one line each.
    std::vector<std::string> trace;
    // Every request body in order, id first.
    std::vector<loopback::Bytes> sent;
};

// The occupied slots of a slot array.
template <typename Slot, size_t N>
int32_t CountFilled(const Slot (&slots)[N])
{
    int32_t filled = 0;
    for (const Slot& slot : slots)
        filled += slot != nullptr;
    return filled;
}

// A received body held in a block of exactly its size, with its reader.
class ReceivedBody {
public:
    // The first length bytes of the body.
    ReceivedBody(const loopback::Bytes& bytes, size_t length)
        : m_bytes(Copy(bytes, length))
        , reader(m_bytes.get(), int32_t(length))
    {
    }
    explicit ReceivedBody(const loopback::Bytes& bytes) : ReceivedBody(bytes, bytes.size()) { }

private:
    static std::unique_ptr<uint8_t[]> Copy(const loopback::Bytes& bytes, size_t length)
    {
        auto block = std::make_unique<uint8_t[]>(length);
        std::copy(bytes.begin(), bytes.begin() + ptrdiff_t(length), block.get());
        return block;
    }

    std::unique_ptr<uint8_t[]> m_bytes;

public:
    NetMessageReader reader;
};
