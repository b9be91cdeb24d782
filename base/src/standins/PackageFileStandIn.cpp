// Stand-in until package files land: no package file is ever found, and
// objects come only from what the index already holds.
#include "KPackage.h"

void KPackage::LoadPackageFile() { }

void KPackage::NewPackageFile(const char*) { }

void KPackage::SavePackageFile() { }

KObject* KPackage::LoadObject(const char* fullName)
{
    PackageIndexEntry* entry = index.Find(fullName);
    return entry ? entry->object : nullptr;
}

void KPackage::LoadAllObjects() { }
