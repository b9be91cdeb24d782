/*
 * Parses XML table files and hands their elements one by one to a caller's callback, which can
 * stop the walk by returning false. Both loaders parse into a local document and share
 * WalkChildren: one walks the document's own top level, the other the children of its root. The
 * attribute readers are meant for use on such elements and keep a missing attribute apart from one
 * that is present.
 */
#include "TableXml.h"

#include "CellParsers.h"
#include "KFileHelpers.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "PlatXmlText.h"

#include <string_view>

bool ParseXmlFile(const char* path, TiXmlDocument& document)
{
    KArray<uint8_t> bytes;
    if (!path || !LoadFileBytes(path, bytes, true))
        return false;
    std::string_view text(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Count()));
    return plat::ParseOutsideXml(document, text, plat::XmlEncoding::Legacy);
}

XmlWalk WalkChildren(const TiXmlNode& parent, const char* childName, XmlSiblings siblings, const XmlTake& take)
{
    XmlWalk walk { .read = true };
    // With a null childName both sibling modes walk every element. Otherwise the name always picks
    // the first element, but later ones are filtered by it only under SameName.
    const char* followName = siblings == XmlSiblings::SameName ? childName : nullptr;
    // Comments and text between the elements are passed over.
    const TiXmlElement* first = childName ? parent.FirstChildElement(childName) : parent.FirstChildElement();
    for (const TiXmlElement* element = first; element;
         element = followName ? element->NextSiblingElement(followName) : element->NextSiblingElement()) {
        // The refused element is not counted: if the second of three is refused, accepted is 1 and
        // the third is never visited.
        if (!take(*element)) {
            walk.refused = true;
            break;
        }
        ++walk.accepted;
    }
    return walk;
}

int32_t ForEachChild(const TiXmlElement& parent, const char* childName, XmlSiblings siblings,
                     const std::function<bool(const TiXmlElement&)>& take)
{
    // Only the count survives here, so a refusal looks like a shorter list.
    return WalkChildren(parent, childName, siblings, take).accepted;
}

const TiXmlElement* ChildElement(const TiXmlNode& parent, const char* name) { return parent.FirstChildElement(name); }

XmlWalk LoadXmlTopLevel(const char* path, const char* firstName, XmlSiblings siblings, const XmlTake& take)
{
    // The document dies on return, so take must copy whatever it wants to keep from an element.
    TiXmlDocument document;
    if (!ParseXmlFile(path, document))
        return {};
    return WalkChildren(document, firstName, siblings, take);
}

int32_t LoadXml(const char* path, const char* rootName, const char* childName, XmlSiblings siblings,
                const std::function<bool(const TiXmlElement&)>& take)
{
    TiXmlDocument document;
    if (!ParseXmlFile(path, document))
        return 0;
    const TiXmlElement* root = document.RootElement();
    // A null rootName accepts any root. A wrong root gives 0, just as an unreadable file does.
    if (!root || (rootName && root->ValueStr() != rootName))
        return 0;
    return ForEachChild(*root, childName, siblings, take);
}

std::optional<int32_t> AttrInt(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    if (!text)
        return std::nullopt;
    return TextToInt(text);
}

std::optional<KString> AttrText(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    if (!text)
        return std::nullopt;
    return KString(text);
}

std::optional<double> AttrReal(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    if (!text)
        return std::nullopt;
    return TextToReal(text);
}

// Three outcomes: nullopt when the attribute is missing, a held null when it is empty, otherwise
// whatever the path lookup gives. Callers must test the optional and the pointer separately.
std::optional<KObject*> AttrObject(const TiXmlElement& element, const char* name)
{
    const char* text = element.Attribute(name);
    if (!text)
        return std::nullopt;
    return *text ? FindObjectByPath(text) : nullptr;
}

// A missing attribute leaves out as it was, so callers can set a default first.
void ReadAttr(const TiXmlElement& element, const char* name, int32_t& out)
{
    if (std::optional<int32_t> value = AttrInt(element, name))
        out = *value;
}

void ReadAttr(const TiXmlElement& element, const char* name, KString& out)
{
    if (const char* text = element.Attribute(name))
        out = text;
}

// A missing attribute passes, and out is then not checked against floor. A value too low is still
// stored: with floor 1, "0" sets out to 0 and returns false.
bool ReadAttrAtLeast(const TiXmlElement& element, const char* name, int32_t floor, int32_t& out)
{
    std::optional<int32_t> value = AttrInt(element, name);
    if (!value)
        return true;
    out = *value;
    return out >= floor;
}

// Missing and empty both fail, leaving out untouched.
bool ReadRequiredText(const TiXmlElement& element, const char* name, KString& out)
{
    const char* text = element.Attribute(name);
    if (!text || !*text)
        return false;
    out = text;
    return true;
}

KString ElementText(const TiXmlElement& element)
{
    const char* text = element.GetText();
    return KString(text ? text : "");
}
