#pragma once
// Shared pieces of the play state's tests: a stub of the play state's
// neighbours with a settable server time, installed for the test's life,
// and received bodies copied into heap blocks of exactly their size, so
// that the sanitizer build sees any read past a body's end.

#include "LoopbackCodec.h"
#include "NetMessage.h"
#include "PlayServices.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

class StubPlayServices : public PlayServices {
public:
    StubPlayServices() { InstallPlayServices(this); }
    ~StubPlayServices() override { InstallPlayServices(nullptr); }
    StubPlayServices(const StubPlayServices&) = delete;
    StubPlayServices& operator=(const StubPlayServices&) = delete;

    int32_t ServerTime() const override { return serverTime; }

    int32_t serverTime { 0 };
};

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
