#pragma once
// Mixed into test fixtures: objects made through the object system during a
// test, deleted again newest first (before the fixture shuts the names down).
// Benchmarks, whose objects live until the process ends, use MakeObject.

#include "KObjectManager.h"

#include <vector>

// An object of class T, named and placed in a package when given; null when
// it could not be made.
template <typename T>
T* MakeObject(const char* name = nullptr, KPackage* package = nullptr)
{
    return Cast<T>(CreateObject(&T::StaticClass(), name, nullptr, package));
}

class MadeObjects {
protected:
    // An object of class T, named and placed in a package when given.
    template <typename T>
    T* Make(const char* name = nullptr, KPackage* package = nullptr)
    {
        KObject* object = CreateObject(&T::StaticClass(), name, nullptr, package);
        if (object)
            made.push_back(object);
        return Cast<T>(object);
    }

    void DeleteMade()
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DeleteObject(*it, ClearReferences::No, RemoveFromPackage::Yes);
        made.clear();
    }

    std::vector<KObject*> made;
};
