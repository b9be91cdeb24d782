#pragma once
// A connection that records what the pump hands it, for the tests.

#include "TcpConnection.h"

#include <functional>
#include <vector>

struct ReceivedMessage {
    uint16_t id;
    std::vector<uint8_t> body;
};

class RecordingConnection : public TcpConnection {
public:
    using TcpConnection::TcpConnection;

    std::vector<ReceivedMessage> messages;
    int disconnects { 0 };
    int connectFailures { 0 };
    // Runs inside OnMessage after the message was recorded.
    std::function<void(NetMessageReader&)> onMessage;

protected:
    void OnMessage(NetMessageReader& reader) override
    {
        messages.push_back({ reader.Id(), std::vector<uint8_t>(reader.Body(), reader.Body() + reader.TotalSize()) });
        if (onMessage)
            onMessage(reader);
    }
    void OnDisconnected() override { ++disconnects; }
    void OnConnectFailed() override { ++connectFailures; }
};
