#pragma once
// ServerScript: the loopback game server's steps read from a text file and
// run in real time against a client in another process (the program
// loopback_game_server, for the headless end-to-end run).
//
// A script is read whole before anything runs, so a bad line is reported,
// with its file and line, before any listener opens. One step a line;
// blanks separate words; "#" outside a text starts a comment; blank lines
// are skipped. Steps:
//   listen                 a listener on 127.0.0.1 port 0; the ports file is
//                          then rewritten with every port so far, one a line
//                          (written aside and renamed, so it is whole when it
//                          appears). The first listen also accepts the
//                          client's connection before a step needs it.
//   accept [n]             waits for a new client on listener n (counted
//                          from 0 in listen order; the newest by default);
//                          later steps talk to that client
//   expect <id> <fields>   the next client frame (906 and 430 skipped unless
//                          they are the id) has the id and exactly the fields,
//                          then only a zero pad of fewer than 8 bytes
//   await <id> <fields>    as expect, but frames of other ids are skipped
//   send <id> <fields>     one frame; values only
//   batch ... end          the send lines between go out in one write
//   echoKeepAlive on|off   answers each 906 with a 1210 carrying its float
//   sleep <ms>             waits, reading what arrives
//   flood <ms>             empty frames (too short for an id) as fast as the
//                          client takes them, for that long, reading meanwhile
//   close, reset           orderly or abortive close of the connection
//   expectClosed           waits until the client closes its connection
// Fields: u8 N, u16 N, u32 N, i32 N, u64 N, f32 X, str "text", raw <hex
// digits>, and in expect and await any-u8, any-u16, any-u32, any-f32,
// any-str, and rest (last: the remaining bytes are not checked). N is
// decimal or 0x hex (i32 may be negative), X a decimal number; a text takes
// the C escapes \a \b \f \n \r \t \v \\ \' \" \? \ooo and \xNN (two digits,
// for GBK bytes). Ids are u16.
//
// Every wait is bounded by the run's wait limit. A failure names the line,
// what was expected and what arrived (hex and decoded fields). The log
// holds the whole conversation, a frame a line, without the logins'
// passwords and tokens (see SecretSpan).

#include "LoopbackCodec.h"

#include <chrono>
#include <string>
#include <vector>

namespace loopback {

// One field of a scripted frame: a value, any value of a kind, or the rest
// of the body.
struct ScriptField {
    enum class Kind { U8, U16, U32, I32, U64, F32, Str, Raw, AnyU8, AnyU16, AnyU32, AnyF32, AnyStr, Rest };
    Kind kind { Kind::U8 };
    uint64_t number { 0 }; // integers as their bits; f32 as its 32 bits
    std::string bytes;     // str and raw
};

struct ScriptStep {
    enum class Kind { Listen, Accept, Expect, Await, Send, Batch, EchoKeepAlive, Sleep, Flood, Close, Reset, ExpectClosed };
    Kind kind { Kind::Listen };
    int line { 0 };
    uint16_t id { 0 };                      // expect, await, send
    std::vector<ScriptField> fields;        // expect, await, send
    Bytes body;                             // send: the frame's body
    std::vector<ScriptStep> sends;          // batch: its send lines
    int listener { -1 };                    // accept; -1 the newest
    bool on { false };                      // echoKeepAlive
    int milliseconds { 0 };                 // sleep, flood
};

struct ServerScript {
    std::string file; // names the script in messages
    std::vector<ScriptStep> steps;
};

// Reads a script from its text; false with "file:line: what is wrong" in
// error at the first bad line.
[[nodiscard]] bool ParseServerScript(const std::string& file, const std::string& text, ServerScript& script,
                                     std::string& error);
// The same from a file.
[[nodiscard]] bool ReadServerScript(const std::string& path, ServerScript& script, std::string& error);

struct ScriptRunSettings {
    std::string portsFile;                      // removed first, rewritten after each listen
    std::string logFile;                        // the conversation; empty for none
    std::chrono::milliseconds waitLimit { 30000 }; // each wait
};

struct ScriptRunResult {
    bool passed { false };
    std::string failure; // "file:line: step", then what failed and what arrived
};

// Runs the steps in order until one fails.
ScriptRunResult RunServerScript(const ServerScript& script, const NetKeys& keys, const ScriptRunSettings& settings);

// The step as a line of the script, with the values no log may show
// replaced by "***".
std::string DescribeStep(const ScriptStep& step);

// Compares a client frame of the step's id (well formed: L a non-zero
// multiple of 8) with the fields of an expect or await step. Answers what
// differs, empty when nothing does; decoded gets the fields as they
// arrived, the frame's secret and the expected secret text as "***".
std::string CheckScriptFrame(const ClientFrame& frame, const ScriptStep& step, std::string& decoded);

} // namespace loopback
