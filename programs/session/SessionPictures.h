#pragma once
// The client's pictures of a session: taken by its "shot" command into
// shot/c<N>.bmp, kept under the names of the moments they show, and
// compared with golden pictures (each channel within 1).

#include <filesystem>
#include <string>
#include <vector>

struct SessionPicture {
    std::string name;                 // "login", "selection", "world"
    std::filesystem::path path;       // the kept copy; empty when the client took none
};

// Copies shot/c0.bmp, c1.bmp, ... of the game folder to
// <work>/pictures/<name>.bmp in the order of names.
std::vector<SessionPicture> KeepPictures(const std::filesystem::path& game, const std::filesystem::path& work,
                                         const std::vector<std::string>& names);

// Each picture against golden/<name>.bmp; a fault line for each that is
// missing, of another size or differs. TALVOR_WRITE_GOLDENS=1 writes the
// golden pictures anew instead, for review.
void ComparePictures(const std::vector<SessionPicture>& pictures, const std::filesystem::path& golden,
                     std::vector<std::string>& faults);

// How many pixels of two BMP files of one size differ by more than 1 in a
// channel; -1 when they are not two pictures of one size.
long DifferingPixels(const std::string& bmp, const std::string& golden);
