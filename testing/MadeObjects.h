#pragma once
// Mixed into test fixtures: objects made through the object system during a
// test, deleted again newest first (before the fixture shuts the names down).
// Benchmarks, whose objects live until the process ends, use MakeObject.

#include "KObjectManager.h"

#include <set>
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

// For fixtures whose objects are also made by the code under test: notes the
// objects there are, and deletes every object made since.
class ObjectsSince {
public:
    void Note()
    {
        before.clear();
        for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next())
            before.insert(*it.Value());
    }

    // References are not followed while deleting, so the order does not matter.
    void DeleteNew()
    {
        std::vector<KObject*> made;
        for (KMap<KString, KObject*>::Iterator it(ObjectMap); it.IsValid(); it.Next()) {
            if (!before.count(*it.Value()))
                made.push_back(*it.Value());
        }
        for (KObject* object : made)
            DeleteObject(object, ClearReferences::No, RemoveFromPackage::Yes);
    }

private:
    std::set<KObject*> before;
};
