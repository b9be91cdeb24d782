#pragma once
// An actor of a level package that a session saved, as the engine's own
// package reader loads it: to tell what the world editor placed and saved.

#include <filesystem>
#include <string>

struct SavedActor {
    bool found { false };
    std::string className;
    std::string geom;  // the full name of its geometry; empty when it has none
    float x { 0 }, y { 0 }, z { 0 };
    float scale { 0 };  // along x
};

// The actor of that full name ("samplevale.Boulder") in the package files
// under <game>/Packages, with the game's class settings. The object system
// is started on the first call and stays for the process.
SavedActor ReadSavedActor(const std::filesystem::path& game, const std::string& fullName);
