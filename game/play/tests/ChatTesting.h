#pragma once
// The chat tests' shared pieces: the process-wide chat values put back to
// how the run starts, the chat log as printable lines, and case rows that
// start from an empty chat log.

#include "HandlerCases.h"

#include "ChatLog.h"

#include <string>
#include <vector>

inline void ResetChatGlobals()
{
    ClearChatLog();
    HiddenChatSenders.Clear();
    WorldChatStamp = -1;
    RumourChatStamp = -1;
    InTianGong = false;
}

// `kind sender>receiver "text" self subKind [extra]`.
inline std::string ChatLogLine(const ChatLogEntry& entry)
{
    return std::to_string(entry.kind) + " " + entry.sender.Text() + ">" + entry.receiver.Text() + " \""
        + entry.text.Text() + "\" " + std::to_string(entry.self) + " " + std::to_string(entry.subKind) + " ["
        + entry.extra.Text() + "]";
}

inline std::vector<std::string> ChatLogLines()
{
    std::vector<std::string> lines;
    for (const ChatLogEntry& entry : ChatLog)
        lines.push_back(ChatLogLine(entry));
    return lines;
}

// A case that starts with the chat values reset, then its own setup.
inline HandlerCase ChatCase(const char* name, loopback::Bytes body, std::vector<std::string> trace,
                            std::function<void(const InGameState&)> check = {},
                            std::function<void(InGameState&)> setup = {})
{
    return HandlerCase(name, std::move(body), std::move(trace), std::move(check),
                       [setup = std::move(setup)](InGameState& play) {
                           ResetChatGlobals();
                           if (setup)
                               setup(play);
                       });
}

// Nothing outside the play state's bytes changed either.
inline void ExpectChatUntouched()
{
    EXPECT_TRUE(ChatLog.IsEmpty());
    EXPECT_EQ(WorldChatStamp, -1);
    EXPECT_EQ(RumourChatStamp, -1);
}
