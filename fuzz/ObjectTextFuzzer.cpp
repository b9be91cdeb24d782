// Object text: the input is imported into a package, the objects made are
// exported, and that text is imported again under unique names and
// exported once more.

#include "FuzzSupport.h"
#include "KObjectManager.h"
#include "KObjectText.h"
#include "KPackage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = InputText(data, size);
    KPackage* first = CreatePackage("first", "");
    KPackage* second = CreatePackage("second", "");
    ObjectTextList list;
    if (first && second && ImportObjectsText(list, text.c_str(), first, UniqueNames::No)) {
        KString exported;
        ExportObjectsText(list, exported);
        ObjectTextList again;
        // What the export writes, the import must read.
        if (!ImportObjectsText(again, exported.Text(), second, UniqueNames::Yes))
            abort();
        KString twice;
        ExportObjectsText(again, twice);
    }
    ForgetFuzzState();
    return 0;
}
