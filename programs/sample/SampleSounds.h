#pragma once
// The sample's sounds by name: make_sample_sounds writes the package of
// their objects and their files, make_sample_world refers to them from the
// level and the figures' animations, and the sample's settings and
// interface name the music and the click.

// The package of the sound objects, in Packages\Sound; a sound's file is
// Resource\Sound\samplesound\<name>.wav.
inline constexpr const char* kSoundPackage = "SampleSound";
inline constexpr const char* kSoundFolder = "Sound";

// Footsteps, one of them picked at random for each step.
inline constexpr const char* kStepSounds[] = { "Step1", "Step2" };
// The interface's buttons.
inline constexpr const char* kClickSound = "Click";
// The brook at the vale's pool, looping.
inline constexpr const char* kPoolSound = "Pool";

// The music of the login and selection screens (the game engine's
// entryMusic), relative to the installation.
inline constexpr const char* kEntryMusic = "Resource/Music/Welcome.wav";
// The vale's music in the world, the region file's music for the whole
// level (Table\Regions\SampleVale.xml), relative to the installation.
inline constexpr const char* kValeMusic = "Resource/Music/Vale.wav";
