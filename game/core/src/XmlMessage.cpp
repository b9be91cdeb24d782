/*
 * Builds a network message from an XML file and hands it to the current client state as if it had
 * been received. The file is a flat row of top-level elements: the first gives the message id, and
 * the others append their values in document order, so their order and types must match what the
 * handler reads.
 */
#include "XmlMessage.h"

#include "ClientState.h"
#include "KArchive.h"
#include "KArray.h"
#include "KFileHelpers.h"
#include "KParse.h"
#include "KString.h"
#include "NetMessage.h"
#include "PlatXmlText.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The integer kinds write the low bytes of the value, as the C casts would.
template <typename T>
void WriteInteger(NetMessage& message, const char* text)
{
    // Going through uint32_t keeps the low bits: "70000" written as a Ushort becomes 70000 - 65536
    // = 4464.
    T value = T(uint32_t(TextToInt(text)));
    message.Serialize(&value, sizeof(value));
}

} // namespace

// A known tag without its value writes nothing and still answers true. False means an unknown tag,
// a null node or one that is not an element, such as a comment.
bool AppendXmlFieldToMessage(const TiXmlNode* node, NetMessage& message)
{
    const TiXmlElement* element = node ? node->ToElement() : nullptr;
    if (!element)
        return false;
    const char* name = element->Value();
    const char* value = element->Attribute("value");
    // The id already went into the message header, so this element is accepted without adding any
    // bytes.
    if (strcmp(name, "MsgType") == 0)
        return true;
    if (strcmp(name, "Uint") == 0) {
        if (value)
            WriteInteger<uint32_t>(message, value);
    } else if (strcmp(name, "Ushort") == 0) {
        if (value)
            WriteInteger<uint16_t>(message, value);
    } else if (strcmp(name, "Uchar") == 0) {
        if (value)
            WriteInteger<uint8_t>(message, value);
    } else if (strcmp(name, "Float") == 0) {
        if (value) {
            float real = float(atof(value));
            ArchiveU32(message, real);
        }
    } else if (strcmp(name, "KString") == 0) {
        if (value) {
            KString text(value);
            ArchiveString(message, text);
        }
    } else if (strcmp(name, "KVector") == 0) {
        // Unlike the single values, a vector takes its full three floats, with 0 for each axis
        // left out.
        for (const char* axis : { "x", "y", "z" }) {
            const char* text = element->Attribute(axis);
            float real = text ? float(atof(text)) : 0.0f;
            ArchiveU32(message, real);
        }
    } else {
        return false;
    }
    return true;
}

bool InjectXmlMessage(const char* fileName)
{
    // Through the files layer, so the name matches without regard to case.
    KArray<uint8_t> bytes;
    if (!fileName || !LoadFileBytes(fileName, bytes, true))
        return false;
    TiXmlDocument document;
    if (!plat::ParseXmlText(document, std::string_view(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Count())),
                            plat::XmlEncoding::Legacy))
        return false;

    // The id element must be the very first node; a comment ahead of it makes the file fail.
    const TiXmlNode* first = document.FirstChild();
    const TiXmlElement* type = first ? first->ToElement() : nullptr;
    if (!type || strcmp(type->Value(), "MsgType") != 0)
        return false;
    // Without an id there is no message to try.
    const char* id = type->Attribute("value");
    if (!id)
        return false;

    NetMessage message(uint16_t(uint32_t(TextToInt(id))));
    // One bad node drops the whole message, so a half-built one is not dispatched.
    for (const TiXmlNode* node = first; node; node = node->NextSibling())
        if (!AppendXmlFieldToMessage(node, message))
            return false;

    NetMessageReader reader(message.Data(), message.TotalSize());
    // The true that follows means the message was handed over, not that a handler accepted it.
    DispatchToClientState(GetCurrentClientState(), reader);
    return true;
}
