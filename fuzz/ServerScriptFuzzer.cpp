// The loopback game server's script reader and its check of client frames.
// The input is a script text up to the first zero byte, then the fields of
// a client body (without its id) that every expect and await step checks.
//
// Besides not failing, two things must hold: a step the reader took reads
// back the same from its own description (where nothing is hidden), and the
// body of every send step, padded as the client pads it, passes an expect
// step with the same fields.

#include "ServerScript.h"

#include <cstdlib>
#include <cstring>

using loopback::ScriptField;
using loopback::ScriptStep;

namespace {

bool SameFields(const std::vector<ScriptField>& a, const std::vector<ScriptField>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].kind != b[i].kind || a[i].number != b[i].number || a[i].bytes != b[i].bytes)
            return false;
    return true;
}

loopback::ClientFrame Padded(loopback::Bytes body)
{
    loopback::ClientFrame frame;
    body.resize((body.size() + 7) / 8 * 8, 0);
    frame.length = uint16_t(body.size());
    frame.body = std::move(body);
    frame.wellFormed = frame.length != 0 && frame.body.size() < 65536;
    return frame;
}

// Each step once more from its description, behind a listen.
void ReadBack(const ScriptStep& step)
{
    bool hidden = step.kind == ScriptStep::Kind::Batch
        || loopback::SecretTextNumber(step.id, step.kind == ScriptStep::Kind::Send ? loopback::Direction::ToClient
                                                                                   : loopback::Direction::ToServer)
            >= 0;
    if (hidden || step.kind == ScriptStep::Kind::Listen || step.kind == ScriptStep::Kind::Accept)
        return;
    loopback::ServerScript again;
    std::string error;
    if (!loopback::ParseServerScript("fuzz", "listen\n" + loopback::DescribeStep(step), again, error))
        abort();
    const ScriptStep& read = again.steps.at(1);
    if (read.kind != step.kind || read.id != step.id || !SameFields(read.fields, step.fields) || read.on != step.on
        || read.milliseconds != step.milliseconds || read.body != step.body)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t textSize = end ? size_t(end - data) : size;
    loopback::ServerScript script;
    std::string error;
    if (!loopback::ParseServerScript("fuzz", std::string(reinterpret_cast<const char*>(data), textSize), script, error))
        return 0;
    loopback::Bytes fields(data + (end ? textSize + 1 : size), data + size);
    for (const ScriptStep& step : script.steps) {
        ReadBack(step);
        std::string decoded;
        if (step.kind == ScriptStep::Kind::Send && step.body.size() < 65528) {
            ScriptStep expect = step;
            expect.kind = ScriptStep::Kind::Expect;
            if (!loopback::CheckScriptFrame(Padded(step.body), expect, decoded).empty())
                abort();
        }
        if (step.kind == ScriptStep::Kind::Expect || step.kind == ScriptStep::Kind::Await) {
            loopback::Bytes body = loopback::BodyWriter(step.id).raw(fields);
            (void)loopback::CheckScriptFrame(Padded(body), step, decoded);
        }
    }
    return 0;
}
