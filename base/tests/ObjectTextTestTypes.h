#pragma once
// Small classes for the object text and object-manager command tests: an
// actor with a value of each common shape and a geometry reference, a door
// derived from it, and a mesh for the geometry. The fixture runs in a fresh
// current folder (the reports are written there) with the package root below
// it, and deletes what the test made.

#include "KClass.h"
#include "KObject.h"
#include "KObjectManager.h"
#include "KPackage.h"
#include "KStruct.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

struct TextVector {
    float x, y, z;
};
K_STRUCT_TYPE(TextVector);

class TextActor : public KObject {
    K_CLASS(TextActor, KObject)
    int32_t count { 0 };
    KString label;
    TextActor* link { nullptr };
    TextVector camLocation {};
    KArray<int32_t> list;
    KObject* geom { nullptr };
    int32_t scratch { 0 };

    // Not properties: the edit notifications seen.
    int32_t begins { 0 };
    int32_t ends { 0 };
    void BeginPropertyChange() override { ++begins; }
    void EndPropertyChange() override { ++ends; }
};

class TextDoor : public TextActor {
    K_CLASS(TextDoor, TextActor)
    bool open { false };
};

class TextMesh : public KObject {
    K_CLASS(TextMesh, KObject)
    int32_t faces { 0 };
};

class ObjectTextFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T = TextActor>
    T* Make(const char* name, KPackage* package = nullptr)
    {
        return static_cast<T*>(CreateObject(&T::StaticClass(), name, nullptr, package));
    }
    // A package of the object manager kept in memory only.
    KPackage* MemoryPackage(const char* name);
    // A default of a test class, set by path for this test only.
    template <typename V>
    V& Default(KClass& cls, const char* path)
    {
        static_assert(std::is_trivially_copyable_v<V>);
        KResolvedProperty resolved = ResolvePropertyPath(cls.Defaults(), &cls, path, false);
        EXPECT_TRUE(resolved.found) << path;
        V* value = static_cast<V*>(resolved.address);
        m_restoreDefaults.push_back([value, old = *value] { *value = old; });
        return *value;
    }
    std::string Read(const std::string& file) const { return m_folder.Read(file); }

    TempFolder m_folder;

private:
    std::filesystem::path m_oldFolder;
    KString m_oldRoot;
    std::vector<std::function<void()>> m_restoreDefaults;
};
