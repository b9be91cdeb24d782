/*
 * Turns the text of a server script into a list of steps and plays them against a
 * LoopbackGameServer. Each line becomes tokens and then a ScriptStep; the bodies to send are built
 * while parsing, so a bad line is refused before a server exists. ScriptRun takes the steps in
 * order, waits through the server's waitUntil for clients and frames, and stops at the first
 * failure. The current listener carries over from one step to the next. One field table serves
 * parsing, building, checking and printing, and the text that SecretTextNumber picks out is shown
 * as ***.
 */
#include "ServerScript.h"

#include "LoopbackGameServer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>

namespace loopback {

namespace {

using FieldKind = ScriptField::Kind;
using StepKind = ScriptStep::Kind;

// The field words: the width an integer or float takes, whether a value
// follows, and whether only expect and await may use it.
struct FieldWord {
    const char* name;
    FieldKind kind;
    int width; // bytes; 0 for texts, raw and rest
    bool takesValue;
    bool matchOnly;
};

// BuildBody and CheckScriptFrame choose how to write or read a field by its width alone; only the
// entries of width 0 are told apart by kind.
constexpr FieldWord kFieldWords[] = {
    { "u8", FieldKind::U8, 1, true, false },          { "u16", FieldKind::U16, 2, true, false },
    { "u32", FieldKind::U32, 4, true, false },        { "i32", FieldKind::I32, 4, true, false },
    { "u64", FieldKind::U64, 8, true, false },        { "f32", FieldKind::F32, 4, true, false },
    { "str", FieldKind::Str, 0, true, false },        { "raw", FieldKind::Raw, 0, true, false },
    { "any-u8", FieldKind::AnyU8, 1, false, true },   { "any-u16", FieldKind::AnyU16, 2, false, true },
    { "any-u32", FieldKind::AnyU32, 4, false, true }, { "any-f32", FieldKind::AnyF32, 4, false, true },
    { "any-str", FieldKind::AnyStr, 0, false, true }, { "rest", FieldKind::Rest, 0, false, true },
};

const FieldWord& WordOf(FieldKind kind)
{
    for (const FieldWord& word : kFieldWords)
        if (word.kind == kind)
            return word;
    // A kind without an entry in the table would be handled as a u8, so each new kind needs its
    // row.
    return kFieldWords[0];
}

struct StepWord {
    const char* name;
    StepKind kind;
};

// A new step needs a case in ParseStep as well, which otherwise returns false with an empty
// message. "end" is not listed because ParseServerScript handles it before it looks for a step.
constexpr StepWord kStepWords[] = {
    { "listen", StepKind::Listen },       { "accept", StepKind::Accept },
    { "expect", StepKind::Expect },       { "await", StepKind::Await },
    { "send", StepKind::Send },           { "batch", StepKind::Batch },
    { "echoKeepAlive", StepKind::EchoKeepAlive }, { "sleep", StepKind::Sleep },
    { "flood", StepKind::Flood },
    { "close", StepKind::Close },         { "reset", StepKind::Reset },
    { "expectClosed", StepKind::ExpectClosed },
};

const char* NameOf(StepKind kind)
{
    for (const StepWord& word : kStepWords)
        if (word.kind == kind)
            return word.name;
    return "?";
}

bool IsText(FieldKind kind)
{
    // any-str counts as a text like str. The running text numbers that are compared with
    // SecretTextNumber depend on both being counted.
    return kind == FieldKind::Str || kind == FieldKind::AnyStr;
}

// The kind of value a field reads: any-u8 reads a u8, rest raw bytes.
FieldKind ValueKind(FieldKind kind)
{
    switch (kind) {
    case FieldKind::AnyU8:
        return FieldKind::U8;
    case FieldKind::AnyU16:
        return FieldKind::U16;
    case FieldKind::AnyU32:
        return FieldKind::U32;
    case FieldKind::AnyF32:
        return FieldKind::F32;
    case FieldKind::AnyStr:
        return FieldKind::Str;
    case FieldKind::Rest:
        return FieldKind::Raw;
    default:
        return kind;
    }
}

/// \name Reading

struct Token {
    std::string text;
    // Keeps "send" in quotes from being taken for a step or field word, and lets an empty text be
    // told from a missing value.
    bool quoted { false };
};

int DigitValue(char c, int base)
{
    // The 99 for other characters lies above both bases in use, so one comparison refuses them
    // along with digits too high for the base: '9' in base 8 gives -1.
    int value = c >= '0' && c <= '9' ? c - '0'
        : c >= 'a' && c <= 'f'       ? c - 'a' + 10
        : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                     : 99;
    return value < base ? value : -1;
}

// One escape behind a backslash, at is on the character after it.
bool ReadEscape(const std::string& line, size_t& at, std::string& text, std::string& error)
{
    static constexpr char kSimple[][2] = { { 'a', '\a' }, { 'b', '\b' }, { 'f', '\f' }, { 'n', '\n' },
                                           { 'r', '\r' }, { 't', '\t' }, { 'v', '\v' }, { '\\', '\\' },
                                           { '\'', '\'' }, { '"', '"' }, { '?', '?' } };
    // Needs at to be inside the line; Tokenize checks that before it calls.
    char c = line[at++];
    for (const auto& simple : kSimple)
        if (c == simple[0]) {
            text += simple[1];
            return true;
        }
    if (c == 'x') {
        // Exactly two digits are read, so \x41B is the byte 0x41 followed by the letter B. In C
        // the escape would go on through the B.
        int high = at < line.size() ? DigitValue(line[at], 16) : -1;
        int low = at + 1 < line.size() ? DigitValue(line[at + 1], 16) : -1;
        if (high < 0 || low < 0) {
            error = "\\x wants two hex digits";
            return false;
        }
        text += char(high << 4 | low);
        at += 2;
        return true;
    }
    if (DigitValue(c, 8) >= 0) {
        int value = DigitValue(c, 8);
        // Takes up to two more octal digits after the first: \1013 is 1 * 64 + 0 * 8 + 1 = 65,
        // then a plain 3.
        for (int count = 1; count < 3 && at < line.size() && DigitValue(line[at], 8) >= 0; ++count)
            value = value * 8 + DigitValue(line[at++], 8);
        // Three octal digits reach 511, which does not fit a byte: \377 is 255 and passes, \400 is
        // 256 and is refused.
        if (value > 255) {
            error = "an octal escape above \\377";
            return false;
        }
        text += char(value);
        return true;
    }
    error = std::string("unknown escape \\") + c;
    return false;
}

// Splits a line into words and texts; "#" at the start of a word starts a
// comment.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error)
{
    size_t at = 0;
    while (at < line.size()) {
        char c = line[at];
        if (c == ' ' || c == '\t') {
            ++at;
            continue;
        }
        // Looked at only where a token would start, so ab#c stays one word and a # inside quotes
        // stays in the text.
        if (c == '#')
            break;
        Token token;
        if (c == '"') {
            token.quoted = true;
            // The loop has no condition of its own; it ends at the closing quote or with an error
            // at the end of the line.
            for (++at;;) {
                if (at >= line.size()) {
                    error = "a text without its closing quote";
                    return false;
                }
                char d = line[at++];
                if (d == '"')
                    break;
                if (d != '\\')
                    token.text += d;
                else if (at >= line.size()) {
                    error = "a text without its closing quote";
                    return false;
                } else if (!ReadEscape(line, at, token.text, error))
                    return false;
            }
            // Without this check "a"b would quietly become two tokens. A comment right behind the
            // quote is refused as well.
            if (at < line.size() && line[at] != ' ' && line[at] != '\t') {
                error = "a blank must follow a text's closing quote";
                return false;
            }
        } else {
            while (at < line.size() && line[at] != ' ' && line[at] != '\t') {
                if (line[at] == '"') {
                    error = "a quote inside a word";
                    return false;
                }
                token.text += line[at++];
            }
        }
        // An empty quoted text is pushed too, which is what makes str "" possible.
        tokens.push_back(std::move(token));
    }
    return true;
}

// Decimal or 0x hex, at most max.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& value)
{
    int base = 10;
    size_t at = 0;
    // A bare "0x" is too short for the prefix and goes on as decimal, where the x fails as a
    // digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        at = 2;
    }
    if (at >= text.size())
        return false;
    uint64_t result = 0;
    for (; at < text.size(); ++at) {
        int digit = DigitValue(text[at], base);
        // Tests for overflow before multiplying. With max 255, "255" reaches result 25 and digit
        // 5, and (255 - 5) / 10 = 25 lets it through; "256" gives (255 - 6) / 10 = 24 and is
        // refused. The subtraction needs max to be no smaller than a digit, at most 15; the
        // smallest limit passed in this code is 255.
        if (digit < 0 || result > (max - uint64_t(digit)) / uint64_t(base))
            return false;
        result = result * uint64_t(base) + uint64_t(digit);
    }
    // Written only on success, so a caller's default survives a refused number.
    value = result;
    return true;
}

bool IsHexNumber(const std::string& text)
{
    // Has to stay the same test as the prefix test in ParseUnsigned, or the i32 limit would be
    // chosen for the wrong base.
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// A field's value token into the field; false with error.
bool ParseValue(const FieldWord& word, const Token& token, ScriptField& field, std::string& error)
{
    const std::string& text = token.text;
    if (word.kind == FieldKind::Str) {
        if (!token.quoted) {
            error = "str wants a text in double quotes";
            return false;
        }
        field.bytes = text;
        return true;
    }
    if (token.quoted) {
        error = std::string(word.name) + " wants a value, not a text";
        return false;
    }
    if (word.kind == FieldKind::Raw) {
        if (text.empty() || text.size() % 2 != 0) {
            error = "raw wants an even number of hex digits";
            return false;
        }
        // Two digits make one byte, the high half first: "0a1B" becomes 0x0A, 0x1B. A 0x prefix is
        // refused, since x is no hex digit.
        for (size_t i = 0; i < text.size(); i += 2) {
            int high = DigitValue(text[i], 16);
            int low = DigitValue(text[i + 1], 16);
            if (high < 0 || low < 0) {
                error = "raw wants hex digits only";
                return false;
            }
            field.bytes += char(high << 4 | low);
        }
        return true;
    }
    if (word.kind == FieldKind::F32) {
        float value = 0;
        auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars accepts "inf" and "nan", so isfinite is what turns them away; comparing end
        // refuses trailing characters such as the f in "1.5f".
        if (fault != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
            error = "f32 wants a decimal number";
            return false;
        }
        // The float is kept as its bit pattern, so it travels through u32 and is matched bit for
        // bit: an expected 0 does not match an arriving -0, whose bits are 0x80000000.
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        field.number = bits;
        return true;
    }
    if (word.kind == FieldKind::I32) {
        uint64_t magnitude = 0;
        bool negative = !text.empty() && text[0] == '-';
        // The limit follows the way the number is written. A minus allows one more than the
        // positive side, up to 2147483648, while hex without a sign may name all 32 bits, so
        // 0xFFFFFFFF means -1.
        uint64_t max = negative ? 0x80000000u : IsHexNumber(text) ? 0xFFFFFFFFu : 0x7FFFFFFFu;
        if (!ParseUnsigned(negative ? text.substr(1) : text, max, magnitude)) {
            error = "i32 wants a number from -2147483648 to 2147483647 (or 0x0 to 0xFFFFFFFF)";
            return false;
        }
        // Negated in unsigned arithmetic, where wrapping is defined, even for 2147483648. -1 is
        // kept as 0xFFFFFFFF, the same value reader.u32() yields for it, so the two compare equal.
        field.number = negative ? uint32_t(0u - uint32_t(magnitude)) : magnitude;
        return true;
    }
    // Width 8 is set apart because shifting a 64-bit number by 64 is undefined. Width 2 gives (1
    // << 16) - 1 = 65535.
    uint64_t max = word.width == 8 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << (8 * word.width)) - 1;
    if (!ParseUnsigned(text, max, field.number)) {
        error = std::string(word.name) + " wants a number from 0 to " + std::to_string(max);
        return false;
    }
    return true;
}

bool ParseFields(const std::vector<Token>& tokens, size_t from, bool matching, std::vector<ScriptField>& fields,
                 std::string& error)
{
    for (size_t at = from; at < tokens.size(); ++at) {
        const FieldWord* word = nullptr;
        for (const FieldWord& candidate : kFieldWords)
            if (!tokens[at].quoted && tokens[at].text == candidate.name)
                word = &candidate;
        if (!word) {
            error = "unknown field \"" + tokens[at].text + "\"";
            return false;
        }
        if (word->matchOnly && !matching) {
            error = std::string(word->name) + " is only for expect and await";
            return false;
        }
        // Found only when another field follows, so the error comes up at the field after rest.
        if (!fields.empty() && fields.back().kind == FieldKind::Rest) {
            error = "rest must be the last field";
            return false;
        }
        ScriptField field;
        field.kind = word->kind;
        if (word->takesValue) {
            // Steps onto the value token; the loop's own ++at then moves past it. The tokens u16 5
            // u8 1 thus make two fields.
            if (++at >= tokens.size()) {
                error = std::string(word->name) + " wants a value";
                return false;
            }
            if (!ParseValue(*word, tokens[at], field, error))
                return false;
        }
        fields.push_back(std::move(field));
    }
    return true;
}

Bytes BuildBody(uint16_t id, const std::vector<ScriptField>& fields)
{
    BodyWriter body(id);
    for (const ScriptField& field : fields) {
        // i32 and f32 share the four-byte case with u32, as number already holds their bits.
        switch (WordOf(field.kind).width) {
        case 1:
            body.u8(uint8_t(field.number));
            break;
        case 2:
            body.u16(uint16_t(field.number));
            break;
        case 4:
            body.u32(uint32_t(field.number));
            break;
        case 8:
            body.u64(field.number);
            break;
        // Only str and raw get here from a parsed script: ParseFields refuses any-str and rest in
        // a send.
        default:
            if (field.kind == FieldKind::Str)
                body.str(field.bytes);
            else
                body.raw(Bytes(field.bytes.begin(), field.bytes.end()));
        }
    }
    return body.bytes();
}

// One line into a step; listens counts the listeners opened before it.
bool ParseStep(const std::vector<Token>& tokens, int listens, ScriptStep& step, std::string& error)
{
    // Needs at least one token; ParseServerScript skips blank and comment lines before it calls.
    const StepWord* word = nullptr;
    for (const StepWord& candidate : kStepWords)
        if (!tokens[0].quoted && tokens[0].text == candidate.name)
            word = &candidate;
    if (!word) {
        error = "unknown step \"" + tokens[0].text + "\"";
        return false;
    }
    step.kind = word->kind;
    // The step word is itself a token, hence the minus one. The wording of the error fits the two
    // counts used below, 0 and 1.
    auto arguments = [&](size_t count) {
        if (tokens.size() - 1 == count)
            return true;
        error = std::string(word->name) + (count ? " wants one value" : " takes no values");
        return false;
    };
    // echoKeepAlive and sleep act on the server without a client and may come before a listen.
    // accept needs a listen too, but checks that in its own case.
    bool needsClient = step.kind != StepKind::Listen && step.kind != StepKind::Accept
        && step.kind != StepKind::EchoKeepAlive && step.kind != StepKind::Sleep;
    if (needsClient && listens == 0) {
        error = std::string(word->name) + " before the first listen";
        return false;
    }
    switch (step.kind) {
    case StepKind::Listen:
    case StepKind::Batch:
    case StepKind::Close:
    case StepKind::Reset:
    case StepKind::ExpectClosed:
        return arguments(0);
    case StepKind::Accept: {
        if (tokens.size() > 2) {
            error = "accept takes at most a listener number";
            return false;
        }
        if (listens == 0) {
            error = "accept before the first listen";
            return false;
        }
        // A bare accept means the newest listener at this line: after two listens that is number
        // 1.
        uint64_t listener = uint64_t(listens) - 1;
        // The limit of 1000 keeps the number small enough for the cast to int below.
        if (tokens.size() == 2 && (tokens[1].quoted || !ParseUnsigned(tokens[1].text, 1000, listener))) {
            error = "accept wants a listener number";
            return false;
        }
        if (int(listener) >= listens) {
            error = "accept " + std::to_string(listener) + ": " + std::to_string(listens)
                + " listener(s) by this line, counted from 0";
            return false;
        }
        step.listener = int(listener);
        return true;
    }
    case StepKind::EchoKeepAlive:
        if (!arguments(1))
            return false;
        if (tokens[1].quoted || (tokens[1].text != "on" && tokens[1].text != "off")) {
            error = "echoKeepAlive wants on or off";
            return false;
        }
        step.on = tokens[1].text == "on";
        return true;
    case StepKind::Sleep:
    case StepKind::Flood: {
        uint64_t milliseconds = 0;
        if (!arguments(1))
            return false;
        if (tokens[1].quoted || !ParseUnsigned(tokens[1].text, 600000, milliseconds)) {
            error = std::string(word->name) + " wants milliseconds from 0 to 600000";
            return false;
        }
        step.milliseconds = int(milliseconds);
        return true;
    }
    case StepKind::Expect:
    case StepKind::Await:
    case StepKind::Send: {
        uint64_t id = 0;
        if (tokens.size() < 2 || tokens[1].quoted || !ParseUnsigned(tokens[1].text, 0xFFFF, id)) {
            error = std::string(word->name) + " wants a message id from 0 to 65535";
            return false;
        }
        step.id = uint16_t(id);
        if (!ParseFields(tokens, 2, step.kind != StepKind::Send, step.fields, error))
            return false;
        // A run sends this body and does not look at the fields again; they remain for
        // DescribeStep. Code that changes the fields of a send has to rebuild the body.
        if (step.kind == StepKind::Send)
            step.body = BuildBody(step.id, step.fields);
        return true;
    }
    }
    return false;
}

/// \name Showing

// A text as the script writes it.
std::string Quoted(const std::string& bytes)
{
    std::string text = "\"";
    char escape[8];
    for (char c : bytes) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (c >= 0x20 && c < 0x7F) {
            text += c;
        } else {
            // The two fixed digits match what ReadEscape reads, so the byte 1 followed by the
            // letter A comes out as \x01A and reads back as the same two bytes. The cast to
            // uint8_t stops a negative char from printing as eight digits.
            std::snprintf(escape, sizeof(escape), "\\x%02X", unsigned(uint8_t(c)));
            text += escape;
        }
    }
    return text + "\"";
}

std::string FloatText(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    char text[48];
    // Nine significant digits are enough to bring any float back exactly; 0.1 is shown as
    // 0.100000001, the value really held.
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

// A value of the field as the script writes it.
std::string ValueText(const ScriptField& field)
{
    switch (field.kind) {
    case FieldKind::I32:
        // Narrowed to 32 bits first and then read as signed, so 4294967295 is shown as -1.
        return std::to_string(int32_t(uint32_t(field.number)));
    case FieldKind::F32:
        return FloatText(uint32_t(field.number));
    case FieldKind::Str:
        return Quoted(field.bytes);
    case FieldKind::Raw: {
        std::string text;
        char digits[4];
        for (char c : field.bytes) {
            std::snprintf(digits, sizeof(digits), "%02x", unsigned(uint8_t(c)));
            text += digits;
        }
        return text;
    }
    default:
        return std::to_string(field.number);
    }
}

std::string Seconds(std::chrono::milliseconds time)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g s", double(time.count()) / 1000.0);
    return text;
}

/// \name Running

class ScriptRun {
public:
    // The script is held by reference and has to outlive the run, while the settings are copied.
    ScriptRun(const ServerScript& script, const NetKeys& keys, const ScriptRunSettings& settings);

    // Good for one call per object: the accept counts, the failure text and the log position are
    // not reset.
    ScriptRunResult Run();

private:
    // A false result means that Fail has filled m_failure, which Run then returns.
    bool RunStep(const ScriptStep& step);
    bool Listen(const ScriptStep& step);
    // The first listen's accept, when no accept came since.
    bool NeedClient(const ScriptStep& step);
    bool Accept(const ScriptStep& step, int listener);
    bool ExpectFrame(const ScriptStep& step);
    bool ExpectClosed(const ScriptStep& step);
    bool Sleep(const ScriptStep& step);
    bool Send(const ScriptStep& step, const std::vector<Bytes>& bodies);
    void Skip(const ClientFrame& frame, std::string& skipped);
    // Returns false in every case, so that a step can record its failure and leave in one
    // statement.
    bool Fail(const ScriptStep& step, const std::string& what);
    std::string Elapsed() const;
    void FlushLog();

    const ServerScript& m_script;
    ScriptRunSettings m_settings;
    LoopbackGameServer m_server;
    std::chrono::steady_clock::time_point m_start { std::chrono::steady_clock::now() };
    std::vector<int> m_taken; // accepts already taken, per listener
    // The listener whose client the steps act on; -1 until the first accept.
    int m_current { -1 };
    // Set by the first listen; cleared by an accept line or by the first step that needs a client,
    // whichever comes first.
    bool m_acceptPending { false };
    std::string m_reported; // the server's first own failure
    std::string m_failure;
    std::ofstream m_log;
    // How many bytes of the server's log are already in the log file.
    size_t m_logged { 0 };
};

ScriptRun::ScriptRun(const ServerScript& script, const NetKeys& keys, const ScriptRunSettings& settings)
    : m_script(script), m_settings(settings), m_server(keys)
{
    // The first limit is set as high as an int goes, which leaves the time as the limit that ends
    // a wait.
    m_server.setWaitLimit({ std::numeric_limits<int>::max(), settings.waitLimit });
    // The callback captures this, so the object must not be moved or copied once it is built. It
    // only records; Run and Listen check m_reported and turn it into a failed step.
    m_server.setFailureReport([this](const std::string& message) {
        // Keeps the first line of the first message. When there is no line break, find gives npos
        // and substr takes the whole text.
        if (m_reported.empty())
            m_reported = message.substr(0, message.find('\n'));
    });
}

ScriptRunResult ScriptRun::Run()
{
    std::error_code ignored;
    // Clears away a ports file from an earlier run, so that a client waiting for the file does not
    // pick up old ports.
    std::filesystem::remove(m_settings.portsFile, ignored);
    if (!m_settings.logFile.empty()) {
        m_log.open(m_settings.logFile, std::ios::binary | std::ios::trunc);
        if (!m_log)
            return { false, "cannot write the log file \"" + m_settings.logFile + "\"" };
    }
    m_server.note("script " + m_script.file + ", each wait at most " + Seconds(m_settings.waitLimit));
    for (const ScriptStep& step : m_script.steps) {
        m_server.note(Elapsed() + " " + m_script.file + ":" + std::to_string(step.line) + ": " + DescribeStep(step));
        bool passed = RunStep(step);
        // A step may pass its own check while the server reported trouble during it. A step that
        // failed by itself keeps its own message.
        if (passed && !m_reported.empty())
            passed = Fail(step, m_reported);
        if (!passed) {
            m_server.note("FAILED " + m_failure);
            FlushLog();
            return { false, m_failure };
        }
        // Written out after each step, so a run that is killed still leaves the log up to its last
        // finished step.
        FlushLog();
    }
    m_server.note(Elapsed() + " all " + std::to_string(m_script.steps.size()) + " steps passed");
    FlushLog();
    return { true, {} };
}

bool ScriptRun::RunStep(const ScriptStep& step)
{
    switch (step.kind) {
    case StepKind::Listen:
        return Listen(step);
    case StepKind::Accept:
        // Cancels the implied accept. Otherwise the next step would call Accept for listener 0
        // again and wait for another client.
        m_acceptPending = false;
        return Accept(step, step.listener < 0 ? m_server.listenerCount() - 1 : step.listener);
    case StepKind::EchoKeepAlive:
        m_server.echoKeepAlive(step.on);
        return true;
    case StepKind::Sleep:
        return Sleep(step);
    default:
        break;
    }
    // Each step from here on works on m_current, which is still -1 until a client has been taken.
    if (!NeedClient(step))
        return false;
    switch (step.kind) {
    case StepKind::Expect:
    case StepKind::Await:
        return ExpectFrame(step);
    case StepKind::Send:
        return Send(step, { step.body });
    case StepKind::Batch: {
        std::vector<Bytes> bodies;
        for (const ScriptStep& send : step.sends)
            bodies.push_back(send.body);
        // A batch hands all its bodies to the server in one call; separate send lines make one
        // call each.
        return Send(step, bodies);
    }
    case StepKind::Close:
        m_server.close(m_current);
        return true;
    case StepKind::Reset:
        m_server.reset(m_current);
        return true;
    case StepKind::Flood:
        m_server.flood(std::chrono::milliseconds(step.milliseconds), m_current);
        return true;
    case StepKind::ExpectClosed:
        return ExpectClosed(step);
    default:
        return true;
    }
}

bool ScriptRun::Listen(const ScriptStep& step)
{
    int listener = m_server.listen();
    // Checked before the ports file is touched, so a listener that failed is not announced to the
    // client.
    if (!m_reported.empty())
        return Fail(step, m_reported);
    // Keeps one entry per listener, in listener order; Accept indexes this list with the listener
    // number.
    m_taken.push_back(0);
    if (listener == 0)
        m_acceptPending = true;
    // Written aside and renamed, so that a reader never sees half of it.
    std::string temporary = m_settings.portsFile + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The file is rewritten in full at each listen, one port per line, the first line
        // belonging to listener 0.
        for (int i = 0; i < m_server.listenerCount(); ++i)
            out << m_server.port(i) << "\n";
        // Flushed by hand so that a full disk shows up here, before the rename. The block then
        // closes the stream, as some platforms refuse to rename an open file.
        if (!out.flush())
            return Fail(step, "cannot write \"" + temporary + "\"");
    }
    std::error_code error;
    std::filesystem::rename(temporary, m_settings.portsFile, error);
    if (error)
        return Fail(step, "cannot rename \"" + temporary + "\" to \"" + m_settings.portsFile + "\": " + error.message());
    m_server.note("ports file now lists " + std::to_string(m_server.listenerCount()) + " port(s)");
    return true;
}

bool ScriptRun::NeedClient(const ScriptStep& step)
{
    if (!m_acceptPending)
        return true;
    // Cleared first, so the implied accept is tried once. If no client comes, the error names the
    // step that needed one, not the listen.
    m_acceptPending = false;
    return Accept(step, 0);
}

bool ScriptRun::Accept(const ScriptStep& step, int listener)
{
    size_t index = size_t(listener);
    // accepted counts all connections so far and m_taken holds the count at the last accept. A
    // client that connected before this step therefore passes at once: 1 > 0. The next accept
    // waits for a count of 2.
    if (!m_server.waitUntil([&] { return m_server.accepted(listener) > m_taken[index]; }))
        return Fail(step, "no client connected to listener " + std::to_string(listener) + " (port "
                              + std::to_string(m_server.port(listener)) + ") within " + Seconds(m_settings.waitLimit));
    // Takes over the whole count rather than adding one, so if two clients have come by now, this
    // accept covers both.
    m_taken[index] = m_server.accepted(listener);
    m_current = listener;
    return true;
}

void ScriptRun::Skip(const ClientFrame& frame, std::string& skipped)
{
    // Only the id goes into the log and the error, not the content of the skipped frame.
    std::string id = std::to_string(BodyReader(frame.body).id());
    m_server.note("skipped C id=" + id);
    skipped += (skipped.empty() ? "" : ", ") + id;
}

bool ScriptRun::ExpectFrame(const ScriptStep& step)
{
    bool skipOthers = step.kind == StepKind::Await;
    std::optional<ClientFrame> found;
    std::string skipped;
    bool settled = m_server.waitUntil([&] {
        // Takes every waiting frame before the connection is looked at, so a frame that arrived
        // just before the client closed still counts.
        while ((found = m_server.takeFrame(m_current))) {
            uint16_t got = BodyReader(found->body).id();
            // Ends the wait at a malformed frame, at the wanted id, or, for expect, at an id that
            // is out of place. expect passes over 906 and 430 unless it asks for one of them,
            // because the wanted id is compared first.
            if (!found->wellFormed || got == step.id || (!skipOthers && got != 906 && got != 430))
                return true;
            Skip(*found, skipped);
        }
        // A lost connection also ends the wait, with found empty; waiting out the time limit could
        // bring nothing more.
        return !m_server.connected(m_current);
    });
    std::string before = skipped.empty() ? "" : "\n  skipped before: " + skipped;
    // With no frame, settled tells the cases apart: false means the time ran out, true means the
    // connection went away.
    if (!found) {
        std::string why = !settled                           ? "timed out after " + Seconds(m_settings.waitLimit)
            : m_server.clientClosed(m_current)               ? std::string("the client closed the connection")
                                                             : std::string("the connection is closed");
        return Fail(step, why + "; nothing arrived" + before);
    }
    std::string arrived = "\n  arrived: " + DescribeFrame(*found);
    // Comes before the id check, so a frame of bad length is reported as such and not as a wrong
    // id.
    if (!found->wellFormed)
        return Fail(step, "L=" + std::to_string(found->length) + " is not a non-zero multiple of 8" + arrived + before);
    uint16_t got = BodyReader(found->body).id();
    // Only expect can fail here; await skips well-formed frames with other ids inside the wait.
    if (got != step.id)
        return Fail(step, "expected id " + std::to_string(step.id) + ", arrived id " + std::to_string(got) + arrived + before);
    std::string decoded;
    std::string fault = CheckScriptFrame(*found, step, decoded);
    if (!fault.empty())
        return Fail(step, fault + arrived + "\n  decoded: " + decoded + before);
    m_server.note("matched: " + decoded);
    return true;
}

bool ScriptRun::ExpectClosed(const ScriptStep& step)
{
    // Neither connected nor closed by the client means that a close or reset came from this side,
    // and the wait could only time out. A client that has already closed passes at once.
    if (!m_server.connected(m_current) && !m_server.clientClosed(m_current))
        return Fail(step, "no client connection to wait on: the server closed it");
    std::string skipped;
    bool closed = m_server.waitUntil([&] {
        // Frames sent before the close are taken out and noted; they do not fail the step.
        while (std::optional<ClientFrame> frame = m_server.takeFrame(m_current))
            Skip(*frame, skipped);
        return m_server.clientClosed(m_current);
    });
    if (!closed)
        return Fail(step, "timed out after " + Seconds(m_settings.waitLimit) + "; the client kept the connection open"
                              + (skipped.empty() ? "" : "\n  arrived meanwhile: " + skipped));
    return true;
}

bool ScriptRun::Sleep(const ScriptStep& step)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.milliseconds);
    // Reads on meanwhile, so that keep-alives are answered.
    do {
        // Runs at least once, so sleep 0 still lets the server do one round of work.
        m_server.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < end);
    return true;
}

bool ScriptRun::Send(const ScriptStep& step, const std::vector<Bytes>& bodies)
{
    // Checked first so that a send to a client that has gone fails at this line and not at some
    // later expect.
    if (!m_server.connected(m_current))
        return Fail(step, m_server.clientClosed(m_current) ? "the client closed the connection; nothing was sent"
                                                            : "the connection is closed; nothing was sent");
    m_server.sendFrames(bodies, m_current);
    return true;
}

bool ScriptRun::Fail(const ScriptStep& step, const std::string& what)
{
    // For a batch the line is that of the batch word, and the description lists all its sends.
    m_failure = m_script.file + ":" + std::to_string(step.line) + ": " + DescribeStep(step) + "\n  " + what;
    return false;
}

std::string ScriptRun::Elapsed() const
{
    auto time = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    char text[32];
    // Padded to eight characters so that the log's columns line up: 1.5 seconds gives [   1.500].
    std::snprintf(text, sizeof(text), "[%8.3f]", double(time.count()) / 1000.0);
    return text;
}

void ScriptRun::FlushLog()
{
    const std::string& log = m_server.log();
    // Does nothing without a log file or when nothing was added. With 100 bytes written and 140 in
    // the log, the last 40 go out.
    if (!m_log.is_open() || log.size() <= m_logged)
        return;
    m_log.write(log.data() + long(m_logged), long(log.size() - m_logged));
    m_log.flush();
    m_logged = log.size();
}

} // namespace

bool ParseServerScript(const std::string& file, const std::string& text, ServerScript& script, std::string& error)
{
    // Filled aside and moved out at the end, so the caller's script is left as it was when a line
    // is refused.
    ServerScript parsed;
    parsed.file = file;
    int listens = 0;
    // Holds the open batch between its first line and end; empty outside of one.
    std::optional<ScriptStep> batch;
    size_t from = 0;
    // The <= gives text after the last line break a turn, even when it is empty. At the end of the
    // text from becomes size + 1, which stops the loop.
    for (int line = 1; from <= text.size(); ++line) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string content = text.substr(from, end - from);
        from = end + 1;
        // Lets scripts with Windows line ends through; the tokenizer would take the \r as part of
        // the last word.
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        std::vector<Token> tokens;
        ScriptStep step;
        step.line = line;
        std::string what;
        bool ok = Tokenize(content, tokens, what);
        if (ok && tokens.empty())
            continue;
        if (ok && !tokens[0].quoted && tokens[0].text == "end") {
            // An end is good only with an open batch, nothing behind the word and at least one
            // send collected. The message chosen next is used only when one of these fails.
            ok = batch && tokens.size() == 1 && !batch->sends.empty();
            what = !batch ? "end without batch" : tokens.size() > 1 ? "end takes no values" : "batch without sends";
            if (ok) {
                parsed.steps.push_back(std::move(*batch));
                batch.reset();
                continue;
            }
        } else if (ok) {
            ok = ParseStep(tokens, listens, step, what);
            // Refuses a batch inside a batch as well, so batches do not nest.
            if (ok && batch && step.kind != StepKind::Send) {
                ok = false;
                what = "only send lines go between batch and end";
            }
        }
        if (!ok) {
            error = file + ":" + std::to_string(line) + ": " + what;
            return false;
        }
        // Counted after the line was parsed, so a later accept sees just the listeners opened
        // above it.
        if (step.kind == StepKind::Listen)
            ++listens;
        // An open batch takes the send before anything else; only the batch line itself finds
        // batch empty and opens it.
        if (batch)
            batch->sends.push_back(std::move(step));
        else if (step.kind == StepKind::Batch)
            batch = std::move(step);
        else
            parsed.steps.push_back(std::move(step));
    }
    if (batch) {
        // Names the line that opened the batch, as the missing end has no line of its own.
        error = file + ":" + std::to_string(batch->line) + ": batch without end";
        return false;
    }
    script = std::move(parsed);
    return true;
}

bool ReadServerScript(const std::string& path, ServerScript& script, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot read the script";
        return false;
    }
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseServerScript(path, text, script, error);
}

ScriptRunResult RunServerScript(const ServerScript& script, const NetKeys& keys, const ScriptRunSettings& settings)
{
    return ScriptRun(script, keys, settings).Run();
}

std::string CheckScriptFrame(const ClientFrame& frame, const ScriptStep& step, std::string& decoded)
{
    // Two marks tell what to hide: a span of bytes in the body and the number of a text among the
    // texts. A field is masked when either applies.
    ByteSpan secret = SecretSpan(frame.body, Direction::ToServer);
    int secretText = SecretTextNumber(step.id, Direction::ToServer);
    BodyReader reader(frame.body);
    decoded = "id " + std::to_string(reader.id());
    std::string fault;
    int texts = 0;
    for (size_t i = 0; i < step.fields.size(); ++i) {
        const ScriptField& field = step.fields[i];
        const FieldWord& word = WordOf(field.kind);
        size_t begin = reader.position();
        ScriptField got;
        got.kind = ValueKind(field.kind);
        if (word.width == 1)
            got.number = reader.u8();
        else if (word.width == 2)
            got.number = reader.u16();
        else if (word.width == 4)
            got.number = reader.u32();
        else if (word.width == 8)
            got.number = reader.u64();
        else if (IsText(field.kind))
            got.bytes = reader.str();
        else {
            // rest takes all that is left, zero pad included; raw takes as many bytes as the
            // script expects, so a short body shows up as running past the end.
            size_t count = field.kind == FieldKind::Rest ? reader.remaining() : field.bytes.size();
            for (size_t j = 0; j < count; ++j)
                got.bytes += char(reader.u8());
        }
        // The count goes up only for texts, and stands left of the || so that it is not skipped
        // when the span matches.
        bool hidden = (IsText(field.kind) && texts++ == secretText) || secret.overlaps(begin, reader.position());
        // Stops here because later fields would read from past the end too. A mismatch found
        // earlier stays the reported fault.
        if (!reader.ok()) {
            if (fault.empty())
                fault = "field " + std::to_string(i + 1) + " (" + word.name + ") runs past the end of the body";
            decoded += ", " + std::string(word.name) + " (past the end)";
            return fault;
        }
        std::string arrived = hidden ? "***" : ValueText(got);
        decoded += std::string(", ") + (field.kind == FieldKind::Rest ? "rest" : WordOf(got.kind).name) + " " + arrived;
        // Comparing both members works for every kind, as the one a kind does not use keeps its
        // default on both sides.
        bool matched = word.matchOnly || (got.number == field.number && got.bytes == field.bytes);
        // Keeps the first mismatch but reads on, so that decoded shows the whole frame.
        if (!matched && fault.empty())
            fault = "field " + std::to_string(i + 1) + " (" + word.name + "): expected "
                + (hidden ? "***" : ValueText(field)) + ", arrived " + arrived;
    }
    bool rest = !step.fields.empty() && step.fields.back().kind == FieldKind::Rest;
    if (!rest && reader.remaining() > 0) {
        size_t position = reader.position();
        // One hidden byte among the leftovers masks them all.
        bool hidden = secret.overlaps(position, frame.body.size());
        decoded += ", then " + (hidden ? std::string("***") : ToHex(Bytes(frame.body.begin() + long(position),
                                                                               frame.body.end())));
    }
    // Bytes behind the last field are accepted only as a pad. When EndsInPad refuses, 10 bytes
    // left over give the first message and 3 give the second. With rest there is nothing left to
    // judge.
    if (fault.empty() && !rest && !EndsInPad(frame, reader.position()))
        fault = reader.remaining() >= 8
            ? "the fields end " + std::to_string(reader.remaining()) + " bytes before the end of the body: more than a pad"
            : std::string("the pad behind the fields is not zero");
    return fault;
}

std::string DescribeStep(const ScriptStep& step)
{
    std::string text = NameOf(step.kind);
    switch (step.kind) {
    case StepKind::Accept:
        return step.listener < 0 ? text : text + " " + std::to_string(step.listener);
    case StepKind::EchoKeepAlive:
        return text + (step.on ? " on" : " off");
    case StepKind::Sleep:
    case StepKind::Flood:
        return text + " " + std::to_string(step.milliseconds);
    case StepKind::Batch:
        // Describes each send through this same function, giving a single line such as: batch;
        // send 5 u8 1; send 6; end.
        for (const ScriptStep& send : step.sends)
            text += "; " + DescribeStep(send);
        return text + "; end";
    case StepKind::Expect:
    case StepKind::Await:
    case StepKind::Send: {
        // Expected and awaited frames come from the client and sends go to it; the number of the
        // secret text is asked for by id and direction.
        Direction direction = step.kind == StepKind::Send ? Direction::ToClient : Direction::ToServer;
        int secretText = SecretTextNumber(step.id, direction);
        int texts = 0;
        text += " " + std::to_string(step.id);
        for (const ScriptField& field : step.fields) {
            const FieldWord& word = WordOf(field.kind);
            text += std::string(" ") + word.name;
            // Each text is counted, any-str too, so the numbering agrees with CheckScriptFrame.
            // any-str shows no value, so it has nothing to mask.
            if (IsText(field.kind) && texts++ == secretText)
                text += word.takesValue ? " ***" : "";
            else if (word.takesValue)
                text += " " + ValueText(field);
        }
        return text;
    }
    default:
        return text;
    }
}

} // namespace loopback
