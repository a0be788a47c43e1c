#include "PieceUsage.h"

#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_StringUtils.h"

// Until the dialog shows the piece's picture, its message goes to a plain alert.
OSType PieceUsageDialog(SInt32, const unsigned char* message, UInt8 okOnly)
{
    if (okOnly) Beep();
    if (message)
        AlertDialog(message, PStr(""), "OK");
    else
        AlertDialog("The level \"^0\" is using this piece.", "", "OK");
    return FourCC("ok  ");
}
