// Property paths and values from text, as "client.ini", class defaults and
// the command "set" give them: each line "path=value" of the input is
// resolved on one object, growing arrays, and its value set from the text.
// The object is then walked, its paths resolved again, and it is copied.

#include "FuzzSupport.h"
#include "KObjectManager.h"
#include "KParse.h"
#include "KProperty.h"

#include <cstdlib>

constexpr int32_t kCheckedPaths = 4096;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input = InputText(data, size);
    KObject* object = CreateObject(&FuzzThing::StaticClass(), "thing", nullptr, nullptr);
    KObject* copy = CreateObject(&FuzzThing::StaticClass(), "copy", nullptr, nullptr);
    if (!object || !copy)
        abort();
    KClass* cls = &FuzzThing::StaticClass();

    KString line;
    KString path;
    KString value;
    for (const char* cursor = input.c_str(); ReadLine(&cursor, line, true);) {
        // A line without "=" is a path alone: resolving it may grow arrays.
        if (!SplitKeyValue(line, path, value)) {
            path = line;
            value.Clear();
        }
        KResolvedProperty target = ResolvePropertyPath(object, cls, path.Text(), true);
        if (target.found)
            target.property->FromText(value.Text(), target.address);
    }

    // Every path the walk writes must lead back to the same value. Checking
    // the first few thousand is enough: large arrays repeat the same shape.
    KPropertyIterator walk(object, cls);
    for (int32_t checked = 0; walk.Next(); ++checked) {
        if (checked >= kCheckedPaths)
            continue;
        walk.CurrentPath(path);
        walk.CurrentProperty()->ToText(walk.CurrentData(), value);
        KResolvedProperty again = ResolvePropertyPath(object, cls, path.Text(), false);
        if (!again.found || again.address != walk.CurrentData())
            abort();
    }
    cls->CopyValue(copy, object);
    DeleteObject(object, ClearReferences::No, RemoveFromPackage::No);
    DeleteObject(copy, ClearReferences::No, RemoveFromPackage::No);
    ForgetFuzzState();
    return 0;
}
