/*
 * Registers a vector struct and three small object classes with the property system, and
 * implements a fixture that swaps process-wide package state for its own. Each declare function
 * pairs members with the names that text uses for them. SetUp saves the current folder and the
 * package root before replacing them. TearDown closes the packages, deletes leftover test objects,
 * undoes edits to class defaults and puts both saved values back.
 */
#include "ObjectTextTestTypes.h"

#include "KObjectText.h"
#include "KPackageFile.h"
#include "PackageTesting.h"

namespace {

void DeclareTextVector(KStruct& type)
{
    KMemberList<TextVector>(type).Add(&TextVector::x, "x").Add(&TextVector::y, "y").Add(&TextVector::z, "z");
}

void DeclareTextActor(KStruct& type)
{
    KMemberList<TextActor>(type)
        .Add(&TextActor::count, "count")
        .Add(&TextActor::label, "label")
        .Add(&TextActor::link, "link")
        .Add(&TextActor::camLocation, "camLocation")
        .Add(&TextActor::list, "list")
        .Add(&TextActor::geom, "geom")
        .Add(&TextActor::scratch, "scratch", PF_NotStored);
}

void DeclareTextDoor(KStruct& type)
{
    KMemberList<TextDoor>(type).Add(&TextDoor::open, "open");
}

void DeclareTextMesh(KStruct& type)
{
    KMemberList<TextMesh>(type).Add(&TextMesh::faces, "faces");
}

bool IsTestObject(KObject* object)
{
    // A TextDoor passes the first check, since its class derives from TextActor.
    return object->IsA(&TextActor::StaticClass()) || object->IsA(&TextMesh::StaticClass());
}

} // namespace

K_IMPLEMENT_STRUCT(TextVector, DeclareTextVector, nullptr, nullptr)
K_IMPLEMENT_CLASS(TextActor, "Base", DeclareTextActor)
K_IMPLEMENT_CLASS(TextDoor, "Base", DeclareTextDoor)
K_IMPLEMENT_CLASS(TextMesh, "Base", DeclareTextMesh)

void ObjectTextFixture::SetUp()
{
    TextDoor::StaticClass();
    TextMesh::StaticClass();
    FinishClassRegistry();
    m_oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(m_folder.Path());
    m_oldRoot = PkgRootDir;
    PkgRootDir = m_folder.Path("Packages").c_str();
    UniqueImportNames.Empty();
    PackageDropList.Empty();
}

void ObjectTextFixture::TearDown()
{
    CloseAllPackages();
    // Matches are collected first, so that no deletion happens while ObjectMap is being walked.
    KArray<KObject*> left;
    for (const auto& node : ObjectMap) {
        if (IsTestObject(node.value))
            left.Push(node.value);
    }
    for (KObject* object : left)
        DeleteObject(object, ClearReferences::No, RemoveFromPackage::No);
    // No test leaves a default that later tests would see.
    for (auto& restore : m_restoreDefaults)
        restore();
    PkgRootDir = m_oldRoot;
    PackageDropList.Empty();
    std::filesystem::current_path(m_oldFolder);
}

KPackage* ObjectTextFixture::MemoryPackage(const char* name)
{
    auto* package = new KPackage(name);
    package->ready = true;
    // Entering the package in PackageMap under its own name makes it known there without a file
    // being opened.
    PackageMap.Set(package->name, package);
    return package;
}
