// The sample game: a complete installed game written from our own drawn art
// through the engine's writers, so that the editor runs and is tested on
// realistic data. The output depends only on the code and the keys.
#pragma once

#include <string>
#include <vector>

// The keys the game's files are enciphered under, read from the settings file.
struct SampleKeys
{
    std::string builtIn; // "Built-in Key"
    std::string options; // "Options Key"
};

// Reads the key mask, "Built-in Key" and "Options Key" from the settings
// file and installs the first two for the engine. False (with a message on
// standard error) when any is missing.
bool LoadSampleKeys(const std::string& settingsPath, SampleKeys* keys);

// The folder names of the sample game inside its output folder.
extern const char kSampleAppName[];          // "Tarnhollow.app"
extern const char kSampleGraphicsName[];     // "TNH Graphics.tnhdata"
extern const char kSampleCustomFolderName[]; // "TNH Custom Levels"

// The custom levels files the sample writes and the password of the protected one.
extern const char kSamplePlainFileName[];     // "Sample Adventure.tnhlevels"
extern const char kSampleProtectedFileName[]; // "Locked Keep.tnhlevels"
extern const char kSamplePassword[];
// A third plain custom levels file, of terrain sets marked to paint with.
extern const char kSampleTerrainFileName[]; // "Terrain Garden.tnhlevels"

// The built-in piece sets: name and base piece.
struct SampleSetInfo
{
    const char* name;
    unsigned short base;
    short piecesH, piecesV;
};
const std::vector<SampleSetInfo>& SampleBuiltInSets();

// Writes the sample game into `folder` (made when missing), copying
// `gameProgram` as the game's executable. 0, or -1 after a message on
// standard error.
int WriteSampleGame(const std::string& folder, const SampleKeys& keys, const std::string& gameProgram);
