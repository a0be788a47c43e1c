// The audio preferences and their "Audio Prefs" dictionary.
#include "NQ_AudioPreferences.h"

#include "NQ_PLISTs.h"

// Holds the sound settings in one global object and moves them between memory, the preference
// dictionary and a backup copy. The constructor fills in defaults, so the settings have values
// before a dictionary is read. Loading overwrites what the dictionary holds, recomputes the
// derived fields and then takes a backup; saving writes the dictionary and takes one too.
// Reverting therefore returns to the latest of these points, or to a later explicit backup. The
// backup is a single set of file-level variables, shared by whatever AudioPrefs objects exist.
AudioPrefs audioPREFS;

namespace {
// The stored settings as they were last saved, loaded or opened in the
// settings dialog, so that Cancel can put them back.
UInt8 _backup_soundOn;
UInt8 _backup_musicOn;
SInt16 _backup_soundVol;
SInt16 _backup_musicVol;
SInt8 _backup_sampSize;
UInt32 _backup_sampRate;
UInt8 _backup_stereo;
UInt8 _backup_numChans;
UInt8 _backup_interpFilter;
UInt8 _backup_smoothFilter;
UInt8 _backup_soundEchos;
UInt8 _backup_musicEchos;
UInt8 _backup_fakeStereo;
UInt8 _backup_preset;
} // namespace

AudioPrefs::AudioPrefs()
{
    Defaults();
    // Support stays unset until CheckSupport runs. The format code below is written directly and
    // agrees with the 16-bit stereo defaults.
    canStereo = 0;
    can16Bit = 0;
    maxRate = kRate44100;
    formatCode = 3;
}

// Resets the stored settings only; the derived fields keep their values.
void AudioPrefs::Defaults()
{
    soundOn = 1;
    musicOn = 1;
    soundVol = 192;
    musicVol = 192;
    sampSize = 16;
    sampRate = kRate44100;
    stereo = 1;
    preset = 4;
    numChans = 8;
    interpFilter = 1;
    smoothFilter = 0;
    soundEchos = 1;
    musicEchos = 1;
    fakeStereo = 0;
}

// Queries no device: the limits are fixed at stereo, 16 bits and 44100 Hz.
void AudioPrefs::CheckSupport()
{
    canStereo = 1;
    can16Bit = 1;
    maxRate = kRate44100;
}

// Derives formatCode, so it must run again after sampSize or stereo changes. 8-bit stereo gives 1
// and 16-bit mono gives 2; a size other than 8 or 16 leaves the old code in place.
void AudioPrefs::Init()
{
    if (sampSize == 8)
        formatCode = stereo ? 1 : 0;
    else if (sampSize == 16)
        formatCode = stereo ? 3 : 2;
}

// Derived fields are left out because Revert recomputes them. A new stored setting has to be added
// here and in Revert, Save and Load alike.
void AudioPrefs::Backup()
{
    _backup_soundOn = soundOn;
    _backup_musicOn = musicOn;
    _backup_soundVol = soundVol;
    _backup_musicVol = musicVol;
    _backup_sampSize = sampSize;
    _backup_sampRate = sampRate;
    _backup_stereo = stereo;
    _backup_numChans = numChans;
    _backup_interpFilter = interpFilter;
    _backup_smoothFilter = smoothFilter;
    _backup_soundEchos = soundEchos;
    _backup_musicEchos = musicEchos;
    _backup_fakeStereo = fakeStereo;
    _backup_preset = preset;
}

// Needs an earlier Backup, Save or Load; before that the copies are all zero.
void AudioPrefs::Revert()
{
    soundOn = _backup_soundOn;
    musicOn = _backup_musicOn;
    soundVol = _backup_soundVol;
    musicVol = _backup_musicVol;
    sampSize = _backup_sampSize;
    sampRate = _backup_sampRate;
    stereo = _backup_stereo;
    numChans = _backup_numChans;
    interpFilter = _backup_interpFilter;
    smoothFilter = _backup_smoothFilter;
    soundEchos = _backup_soundEchos;
    musicEchos = _backup_musicEchos;
    fakeStereo = _backup_fakeStereo;
    preset = _backup_preset;
    CheckSupport();
    Init();
}

void AudioPrefs::Save(PlistTag* root)
{
    PlistTag* prefs = root ? root->NewDictionary("Audio Prefs") : nil;
    if (prefs) {
        prefs->NewBoolean("Sound On", soundOn);
        prefs->NewBoolean("Music On", musicOn);
        prefs->NewShort("Sound Volume", soundVol);
        prefs->NewShort("Music Volume", musicVol);
        prefs->NewChar("Sample Size", char(sampSize));
        // The 44.1 kHz rate has its top bit set, so it is stored as a negative number: 0xAC440000
        // becomes -1404829696. Load's cast to UInt32 restores the same bits.
        prefs->NewLong("Sample Rate", long(SInt32(sampRate)));
        prefs->NewBoolean("Stereo", stereo);
        prefs->NewChar("Num Channels", char(numChans));
        prefs->NewBoolean("Interpolation", interpFilter);
        prefs->NewBoolean("Smoothing", smoothFilter);
        prefs->NewBoolean("Sound Echos", soundEchos);
        prefs->NewBoolean("Music Echos", musicEchos);
        prefs->NewBoolean("Fake Stereo", fakeStereo);
        prefs->NewChar("Preset", char(preset));
    }
    // Runs even when no dictionary was written, so the current settings become the ones Revert
    // restores.
    Backup();
}

// Numbers read back are cut to the width of their field; an absent key
// leaves the field as it was.
template <class Field> static void ReadChar(PlistTag* prefs, const char* key, Field* field)
{
    char value = char(*field);
    prefs->GetChar(key, &value, 0);
    *field = Field(value);
}

// Without a root or an "Audio Prefs" dictionary the settings stay as they are, but the derived
// fields and the backup are still refreshed.
void AudioPrefs::Load(PlistTag* root)
{
    PlistTag* prefs = root ? root->FindDictionary("Audio Prefs", 0) : nil;
    if (prefs) {
        prefs->GetBoolean("Sound On", &soundOn, 0);
        prefs->GetBoolean("Music On", &musicOn, 0);
        short s = soundVol;
        prefs->GetShort("Sound Volume", &s, 0);
        soundVol = s;
        // Reloaded before the second read; otherwise an absent "Music Volume" would take on the
        // sound volume.
        s = musicVol;
        prefs->GetShort("Music Volume", &s, 0);
        musicVol = s;
        ReadChar(prefs, "Sample Size", &sampSize);
        long rate = long(SInt32(sampRate));
        prefs->GetLong("Sample Rate", &rate, 0);
        sampRate = UInt32(rate);
        prefs->GetBoolean("Stereo", &stereo, 0);
        ReadChar(prefs, "Num Channels", &numChans);
        prefs->GetBoolean("Interpolation", &interpFilter, 0);
        prefs->GetBoolean("Smoothing", &smoothFilter, 0);
        prefs->GetBoolean("Sound Echos", &soundEchos, 0);
        prefs->GetBoolean("Music Echos", &musicEchos, 0);
        prefs->GetBoolean("Fake Stereo", &fakeStereo, 0);
        ReadChar(prefs, "Preset", &preset);
    }
    CheckSupport();
    // Has to follow the reads above, since it works from the loaded sample size and stereo flag.
    Init();
    Backup();
}

// Starts a preference dictionary from the defaults. Save also backs them up, so a later Revert
// comes back to them.
void AudioPrefs::New(PlistTag* root)
{
    Defaults();
    Save(root);
    CheckSupport();
}

void SaveAudioPrefs(PlistTag* root)
{
    audioPREFS.Save(root);
}

void LoadAudioPrefs(PlistTag* root)
{
    audioPREFS.Load(root);
}

void NewAudioPrefs(PlistTag* root)
{
    audioPREFS.New(root);
}
