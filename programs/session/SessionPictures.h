#pragma once
// The client's pictures of a session: taken by its "shot" command into
// shot/c<N>.bmp, kept under the names of the moments they show, and
// compared with golden pictures (each channel within 1).

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// A picture's pixels: blue, green, red, rows from the top.
struct Picture {
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint8_t> bgr;
};

struct SessionPicture {
    std::string name;                 // "login", "selection", "world"
    std::filesystem::path path;       // the kept copy; empty when the client took none
};

// Copies shot/c0.bmp, c1.bmp, ... of the game folder to
// <work>/pictures/<name>.bmp in the order of names.
std::vector<SessionPicture> KeepPictures(const std::filesystem::path& game, const std::filesystem::path& work,
                                         const std::vector<std::string>& names);

// The launcher's pictures, taken from the screen, kept as
// <work>/pictures/launcher-<name>.png under the names "launcher-<name>".
std::vector<SessionPicture> KeepScreenPictures(const std::filesystem::path& work, const std::string& prefix,
                                               const std::vector<std::pair<std::string, Picture>>& pictures);
std::vector<SessionPicture> KeepLauncherPictures(const std::filesystem::path& work,
                                                 const std::vector<std::pair<std::string, Picture>>& pictures);

// Each picture (a shot or a kept PNG) against golden/<prefix>-<name>.png;
// a fault line for each that is missing, of another size or differs in
// more than the tolerance's share of its pixels (a case's own, one in a
// hundred unless set; each channel within 1). The embers' particles take
// random values as often as frames pass, and the client's waits for the
// server and its loads take as many frames as the machine needs, so the
// few pixels of the embers may differ from run to run.
// TALVOR_WRITE_GOLDENS=1 writes the golden pictures anew instead, for review.
void ComparePictures(const std::vector<SessionPicture>& pictures, const std::filesystem::path& golden,
                     const std::string& prefix, double tolerance, std::vector<std::string>& faults);

// A "shot" BMP (24 bits, rows from the bottom); false for anything else.
bool ReadShot(const std::string& bmp, Picture& picture);
bool ReadPng(const std::string& png, Picture& picture);
std::string WritePng(const Picture& picture);
// How many pixels of two pictures of one size differ by more than 1 in a
// channel; -1 when their sizes differ.
long DifferingPixels(const Picture& a, const Picture& b);
