// Files dragged onto and out of windows. A drag carries "text/uri-list"; a
// window with a drop handler sees a drag enter, move within, leave and drop,
// with the point in window coordinates and whether the drag started in one of
// this program's own windows.
#pragma once

#include <string>
#include <vector>

#include "NQP_Types.h"

enum NQPDragMessage {
    kNQPDragEnterWindow = 2,
    kNQPDragInWindow = 3,
    kNQPDragLeaveWindow = 4,
    kNQPDragDrop = 6,
};

struct NQPDrag
{
    NQPDragMessage message;
    NQPPoint where;                // window coordinates
    NQPPoint global;               // the same on the screen
    std::vector<std::string> uris; // as the drag gives them, local files and others
    bool fromOwnWindow = false;
};

// Gives whether the window takes the drag (enter, in window) or the drop.
typedef bool (*NQPDropHandler)(NQPWindow* window, const NQPDrag& drag, void* data);

// Installs the window's drop handler (null removes it; the window then
// refuses drags).
void NQP_SetWindowDropHandler(NQPWindow* window, NQPDropHandler handler, void* data);
// The local path of a "file:" URI; false for any other URI.
bool NQP_LocalFileOfURI(const std::string& uri, std::string* path);
// The "file:" URI of a local path.
std::string NQP_URIOfLocalFile(const std::string& path);
// Drags the files out of the window, as their URIs; gives whether a target
// took them. Returns at once without a window system to drop on.
bool NQP_StartFileDrag(NQPWindow* window, const std::vector<std::string>& paths);
// Tests: a drag message delivered to the window as the toolkit delivers one,
// through its drag events; gives whether it was accepted.
bool NQP_SendDrag(NQPWindow* window, NQPDragMessage message, NQPPoint where,
                  const std::vector<std::string>& uris, bool fromOwnWindow);
