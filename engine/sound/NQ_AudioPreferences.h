// The user's sound settings and their "Audio Prefs" dictionary in the
// preference file.
#pragma once

#include "NQ_Types.h"

class PlistTag;

class AudioPrefs
{
  public:
    AudioPrefs();

    void Defaults();
    void CheckSupport();
    void Init();
    void Backup();
    void Revert();
    void Save(PlistTag* root);
    void Load(PlistTag* root);
    void New(PlistTag* root);

    // Stored in the preference file.
    UInt8 soundOn;
    UInt8 musicOn;
    SInt16 soundVol;
    SInt16 musicVol;
    SInt8 sampSize;
    UInt32 sampRate; // 16.16 fixed point
    UInt8 stereo;
    UInt8 preset;
    UInt8 numChans;
    UInt8 interpFilter;
    UInt8 smoothFilter;
    UInt8 soundEchos;
    UInt8 musicEchos;
    UInt8 fakeStereo;

    // Derived; not stored.
    UInt8 canStereo;
    UInt8 can16Bit;
    UInt32 maxRate;   // 16.16 fixed point
    UInt8 formatCode; // 0 8-bit mono, 1 8-bit stereo, 2 16-bit mono, 3 16-bit stereo
};

enum : UInt32 { kRate44100 = 0xAC440000u };

extern AudioPrefs audioPREFS;

void SaveAudioPrefs(PlistTag* root);
void LoadAudioPrefs(PlistTag* root);
void NewAudioPrefs(PlistTag* root);
