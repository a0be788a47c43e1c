// A dialog in which the user picks one item of the file system: an
// application folder, say, while plain folders open to be browsed.
#pragma once

#include <string>

struct NQPChooserOptions
{
    std::string title;     // UTF-8
    std::string folder;    // where the dialog opens; empty: the home folder
    std::string selection; // the name of an item of that folder, selected at start
    // Whether an item (its path) is listed; null lists everything.
    bool (*show)(const char* path, void* data) = nullptr;
    // Whether an item may end the dialog; a folder that may not is opened instead.
    bool (*choosable)(const char* path, void* data) = nullptr;
    void* data = nullptr;
};

// True with the chosen item's path; false when cancelled. Under the scripted
// responder it shows nothing and takes its answer from the queue
// (NQPI_ResponderChooseItem), recorded as "Choose Item" with the title, the
// start folder and the selection.
bool NQP_ChooseItemDialog(const NQPChooserOptions& options, std::string* path);
