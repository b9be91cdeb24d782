#pragma once
// The XML tables' one walk over TinyXML. A loader opens the file under the
// configured name exactly (no extension added), takes the first child of a
// given name and then its following siblings, of the same name or of any
// name, and hands each element to a function that makes one record. A
// function that refuses an element (returns false) stops the walk; the
// records made before it stay.
//
//     LoadXml(path, "Root", "Item", XmlSiblings::SameName, [](const TiXmlElement& e) {
//         std::optional<int32_t> id = AttrInt(e, "id");
//         if (!id) return false;
//         ...
//         return true;
//     });
//
// Attributes come back as std::optional, so an absent attribute differs
// from an empty one. Numbers read as atoi does.
//
// Files whose top level holds several elements (stages, groups) use the
// top-level walk, and a loader that must tell a refused element from a
// complete file reads the XmlWalk it returns:
//
//     XmlWalk walk = LoadXmlTopLevel(path, "Stage", XmlSiblings::SameName, takeStage);
//     return walk.Complete();
//
// Main thread only.

#include "KString.h"
#include "RecordContainers.h"

#include <tinyxml.h>

#include <cstdint>
#include <functional>
#include <optional>

class KObject;

// Reads a whole document through the files layer, so names match without
// regard to case; for a reader that visits several sections of one file.
// False when it cannot be read or parsed.
bool ParseXmlFile(const char* path, TiXmlDocument& document);

// Which siblings follow the first named child.
enum class XmlSiblings : uint8_t { SameName, AnyName };

// The walk: root element named rootName (null: whatever the root is), then
// its children as above. Returns the number of elements accepted; 0 when the
// file cannot be read or parsed.
int32_t LoadXml(const char* path, const char* rootName, const char* childName, XmlSiblings siblings,
                const std::function<bool(const TiXmlElement&)>& take);

// The children of one element, walked the same way.
int32_t ForEachChild(const TiXmlElement& parent, const char* childName, XmlSiblings siblings,
                     const std::function<bool(const TiXmlElement&)>& take);

// How a walk ended. Default: nothing read.
struct XmlWalk {
    bool read { false };        // the document was loaded and parsed
    bool refused { false };     // an element was refused; the walk stopped there
    int32_t accepted { 0 };

    // Read, and no element refused.
    bool Complete() const { return read && !refused; }
};

using XmlTake = std::function<bool(const TiXmlElement&)>;

// The walk over the document's top level: its first element named firstName,
// then the following siblings as above.
XmlWalk LoadXmlTopLevel(const char* path, const char* firstName, XmlSiblings siblings, const XmlTake& take);
// The children of one element or of a document, walked the same way; `read`
// is always true. A null childName starts at the first child element.
XmlWalk WalkChildren(const TiXmlNode& parent, const char* childName, XmlSiblings siblings, const XmlTake& take);
// The first child element of that name; null when there is none.
const TiXmlElement* ChildElement(const TiXmlNode& parent, const char* name);

// atoi of the attribute's text; nullopt when it is absent.
std::optional<int32_t> AttrInt(const TiXmlElement& element, const char* name);
// The attribute's raw bytes; nullopt when it is absent.
std::optional<KString> AttrText(const TiXmlElement& element, const char* name);
// atof of the attribute's text in the "C" locale; nullopt when it is absent.
std::optional<double> AttrReal(const TiXmlElement& element, const char* name);
// The object the attribute names by path ("package.object"), which may open
// its package; nullopt when the attribute is absent, null when no object has
// that path (an empty value names none).
std::optional<KObject*> AttrObject(const TiXmlElement& element, const char* name);
// Attributes read into a field only when present, so the field keeps its
// default otherwise.
void ReadAttr(const TiXmlElement& element, const char* name, int32_t& out);
void ReadAttr(const TiXmlElement& element, const char* name, KString& out);
// The same for a number that must not lie below floor: false when it does.
[[nodiscard]] bool ReadAttrAtLeast(const TiXmlElement& element, const char* name, int32_t floor, int32_t& out);

// A text that must be present and not empty: false otherwise.
[[nodiscard]] bool ReadRequiredText(const TiXmlElement& element, const char* name, KString& out);

// A take that makes one record per element, fills it with read and appends
// it to list; a record that read refuses is freed and stops the walk.
template <typename T, RecordOwnership ownership>
XmlTake appendRecords(RecordList<T, ownership>& list, bool (*read)(const TiXmlElement& element, T& record))
{
    return [&list, read](const TiXmlElement& element) {
        T* record = NewRecord<T>();
        if (!read(element, *record)) {
            DeleteRecord(record);
            return false;
        }
        list.append(record);
        return true;
    };
}

// The element's own text; the empty text when it has none.
KString ElementText(const TiXmlElement& element);
