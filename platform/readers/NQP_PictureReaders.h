/* The readers of pictures that need large libraries (poppler for PDF pages,
   ImageMagick for Mac pictures), built as a module of their own beside the
   program and loaded on the first such picture (NQP_PictureModule.cpp), so
   that a start of the program does not load them. Plain C: the module and the
   program meet only through this table. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The module's file name, looked for beside the program. */
#define NQP_PICTURE_READERS_FILE "libnq_picture_readers.so"
/* The one symbol the module exports, and the table's version: a module of
   another version is refused. */
#define NQP_PICTURE_READERS_ENTRY "NQP_PictureReadersTable"
#define NQP_PICTURE_READERS_VERSION 1

/* Results, numbered as the program's image results. */
enum {
    kNQPReaderOK = 0,
    kNQPReaderUnreadable = 1,
    kNQPReaderTooLarge = 2,
};

/* Room for width x height pixels of the caller's, or null when it has none. */
typedef uint32_t* (*NQPPixelRoom)(void* context, int width, int height);

typedef struct NQPPictureReaders
{
    int version;
    /* The first page of a PDF: its size at one pixel a point. With a room and
       no side over maxSide, the page drawn into it as rows of 0x00RRGGBB
       pixels (its size then as drawn). */
    int (*pdfFirstPage)(const uint8_t* data, size_t size, int maxSide, int* width, int* height,
                        NQPPixelRoom room, void* context);
    /* A Mac picture (with its 512-byte header) measured as width x height from
       its frame, decoded into width x height pixels of 0x00RRGGBB; 1 when it
       decoded to that size, else 0. */
    int (*decodePict)(const uint8_t* data, size_t size, int width, int height, uint32_t* pixels);
} NQPPictureReaders;

typedef const NQPPictureReaders* (*NQPPictureReadersEntry)(void);

#ifdef __cplusplus
}
#endif
