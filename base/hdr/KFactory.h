#pragma once
// KFactory: makes objects of one class from outside data (an image file for
// textures). A factory links itself at the head of the object manager's
// FactoryList when constructed and leaves it when destroyed; RunFactory
// (KObjectManager.h) asks them by class name.

class KObject;
class KPackage;

class KFactory {
public:
    KFactory();
    virtual ~KFactory();
    KFactory(const KFactory&) = delete;
    KFactory& operator=(const KFactory&) = delete;

    // The new object, or null when the import fails.
    virtual KObject* Import(const char* name, KObject* outer, KPackage* package, const char* argument) = 0;
    // The class name the factory answers to.
    virtual const char* GetClassName() const = 0;

    KFactory* next { nullptr };
};

// Newest first.
extern KFactory* FactoryList;
