/*
 * talvbarcd: barcode recognition on 1-bit images.
 *
 * A host hands the library one binary image per call together with a
 * BarcodeRequest and an array of result records.  All records are plain
 * arrays of 32-bit little-endian words owned by the host; the library never
 * keeps a pointer into them after a call returns.  Calls may overlap: several
 * threads may recognise at once, each with its own image, request and result
 * array, and get exactly the results of the same calls made one after
 * another.  The settings, counters, statistics and trace output are
 * process-wide and safe to use from any thread; a recognition call reads
 * the settings once, when it starts, and keeps them to its end.
 *
 * Pixels: 1 bit per pixel, most significant bit first, rows top down, a set
 * bit is white (background), a cleared bit black.
 */
#ifndef TALVBARCD_H
#define TALVBARCD_H

#include <stdint.h>

#if defined(_WIN32)
#  define TALV_CALL __stdcall
#  if defined(TALV_BUILDING_LIBRARY) || defined(TALV_STATIC)
     /* The export table (plain and decorated names) is cmake/talvbarcd.def.
      * TALV_STATIC: the host links the static library (the CMake package and
      * the pkg-config file of that build define it). */
#    define TALV_API
#  else
#    define TALV_API __declspec(dllimport)
#  endif
#else
#  define TALV_CALL
#  if defined(TALV_BUILDING_LIBRARY) && defined(__GNUC__)
#    define TALV_API __attribute__((visibility("default")))
#  else
#    define TALV_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Bitmap handle.  On Windows this is a GDI HBITMAP of a monochrome bitmap.
 * On POSIX systems it is the address of a TALV_BitmapInfo that the host fills
 * in and keeps alive for the duration of the call.
 */
typedef void *TALV_BitmapHandle;

/*
 * POSIX stand-in for the platform's bitmap description: type (unused, 0),
 * width and height in pixels, bytes per row (a row of a platform bitmap is a
 * whole number of 16-bit words), planes and bits per pixel (both must be 1),
 * and the address of the top row.  24 bytes on a 32-bit target.
 */
typedef struct TALV_BitmapInfo {
    int32_t Type;
    int32_t Width;
    int32_t Height;
    int32_t WidthBytes;
    uint16_t Planes;
    uint16_t BitsPerPixel;
    void *Bits;
} TALV_BitmapInfo;

/*
 * The request (124 bytes on a 32-bit target; on 64-bit targets only the two
 * pointer fields widen).  Fields holding 0 receive the defaults noted below
 * unless UseEngineDefaults is set; the defaults stay written in the record.
 */
typedef struct BarcodeRequest {
    TALV_BitmapHandle Bitmap;   /* 0: not null: image read from this bitmap */
    int32_t ImageWidth;         /* 4: raw buffer width in pixels */
    int32_t ImageHeight;        /* 8: raw buffer rows */
    int32_t ImageBytesPerLine;  /* 12: distance between rows, >= ceil(width/8) */
    const void *ImagePixels;    /* 16: first byte of the top row (never written) */
    int32_t ImageBitsPerPixel;  /* 20: must be 1 */
    int32_t RoiLeft;            /* 24: region of interest (low 16 bits); all 0 = whole image */
    int32_t RoiTop;             /* 28 */
    int32_t RoiRight;           /* 32 */
    int32_t RoiBottom;          /* 36 */
    int32_t Reserved40;         /* 40: set to 0 */
    int32_t Reserved44;         /* 44: set to 0 */
    int32_t MinLines;           /* 48: agreeing scan lines per linear candidate (0: engine default) */
    int32_t MaxLines;           /* 52: scan lines per linear candidate (0: engine default) */
    int32_t Reserved56;         /* 56: set to 0 */
    int32_t Reserved60;         /* 60: set to 0 */
    int32_t DecodeLines;        /* 64: decoding lines per linear code, default 30 */
    int32_t Reserved1;          /* 68: default 20, passed on */
    uint32_t SymbologyMask;     /* 72: symbology bits; 0 = all linear (0x7FFFF) */
                                /*     exactly 0x800000: QR Code and Micro QR Code */
    int32_t ShowAll;            /* 76: 1: undecoded linear candidates are reported too */
    int32_t ResultCount;        /* 80: out: number of result records filled */
    int32_t ResultCapacity;     /* 84: number of records the result array holds */
    int32_t Reserved88;         /* 88: not read */
    int32_t Reserved92;         /* 92: not read */
    int32_t Reserved2;          /* 96: default 1, passed on */
    int32_t Reserved3;          /* 100: default 100, passed on */
    int32_t BarColour;          /* 104: 0 both, 1 white bars on black, 2 black bars on white */
    int32_t Reserved4;          /* 108: always set to 1 */
    int32_t Orientation;        /* 112: 0 both, 1 vertical only, 2 horizontal only */
    int32_t Analyse;            /* 116: always set to 1 */
    int32_t UseEngineDefaults;  /* 120: not 0: request fields are neither defaulted nor used */
} BarcodeRequest;

/*
 * Full result record (3216 bytes).  The host selects this layout by writing
 * 3 into the first 32-bit word of its result array before the call; any
 * other value selects BarcodeResultCompact.  The first result overwrites the
 * selector word.
 *
 * Confidence of a linear code, 0 to 100: 100 for a code read without
 * correction on at least two scan lines that agree; lowered by the share of
 * its elements the decoder had to correct or fill in, by a fourth when a
 * single scan line read it, and by a fifth when it needed the voting of
 * several lines or the tolerant second pass.  0 for an undecoded candidate.
 */
typedef struct BarcodeResult {
    int32_t Corners[8];         /* 0: four corner points, x then y */
    uint32_t SymbologyType;     /* 32: symbology bit; 0 = undecoded linear candidate */
    char SymbologyName[40];     /* 36: zero-terminated name */
    char Text[3120];            /* 76: decoded text, at most 3119 bytes plus a zero byte */
    int32_t TextLength;         /* 3196: bytes copied plus one */
    int32_t Confidence;         /* 3200: 0..100 for linear codes, else 0 */
    int32_t Angle;              /* 3204: orientation in whole degrees */
    int32_t CheckOk;            /* 3208: 1 when a check character was verified */
    int32_t WhiteBars;          /* 3212: 1 when read as white bars on black */
} BarcodeResult;

/* Compact result record (192 bytes). Text holds the first 100 bytes of the
 * full text, zero-padded; a text of 100 or more bytes has no terminator. */
typedef struct BarcodeResultCompact {
    int32_t Corners[8];         /* 0 */
    uint32_t SymbologyType;     /* 32 */
    char SymbologyName[40];     /* 36 */
    char Text[100];             /* 76 */
    int32_t Confidence;         /* 176 */
    int32_t Angle;              /* 180 */
    int32_t CheckOk;            /* 184 */
    int32_t WhiteBars;          /* 188 */
} BarcodeResultCompact;

/* Result codes of the exported functions. */
#define TALV_OK 0
#define TALV_ERR_NO_MEMORY 100
#define TALV_ERR_BUFFER_TOO_SMALL 119
#define TALV_ERR_DIALOG_LIBRARY 444
#define TALV_ERR_BAD_REQUEST 900
#define TALV_ERR_BITMAP_UNREADABLE 901
#define TALV_ERR_NOT_BINARY 902

/*
 * Recognise the barcodes of one image.  results points to an array of
 * request->ResultCapacity records in the layout chosen by its first word.
 * Returns 0 on completion (also when nothing was found), 100 when the image
 * cannot be held in memory, 900 for a null request or result pointer or an
 * image whose geometry is unusable, 901 or 902 when the bitmap cannot be
 * read or is not binary.
 */
TALV_API int32_t TALV_CALL TALV_ProcessBarcode(BarcodeRequest *request, void *results);

/* Apply a parameter string with TALVSetParmStr, then TALV_ProcessBarcode. */
TALV_API int32_t TALV_CALL TALV_ProcessBarcodeStr(const char *parameters, BarcodeRequest *request,
                                                  void *results);

/* Process-wide numeric parameters by id; value and out address a 32-bit
 * integer, except TALV_GetParm(8, ...) which writes the statistics text into
 * a character buffer of at least 256 bytes.  Both always return 0. */
TALV_API int32_t TALV_CALL TALV_SetParm(int32_t id, void *value);
TALV_API int32_t TALV_CALL TALV_GetParm(uint32_t id, void *out);

/* Parameter strings of -Key=value items (at most 1999 characters; longer
 * strings are cut there).  TALVGetParmStr returns 119 with an empty string
 * when the text does not fit into size bytes. */
TALV_API int32_t TALV_CALL TALVSetParmStr(const char *parameters, BarcodeRequest *request);
TALV_API int32_t TALV_CALL TALVGetParmStr(char *out, int32_t size, BarcodeRequest *request);

/* Forward to the settings-dialog library, loaded on first use from the
 * directory that holds this library.  Returns the dialog's result, or 444
 * when the dialog library or its entry cannot be found. */
TALV_API int32_t TALV_CALL TALV_CallDialogStr(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4);

/* Kept for hosts that call it; releases nothing and returns 0. */
TALV_API int32_t TALV_CALL TALV_UnloadDll(void);

/* Expand a UPC-E number (6 digits; 10, 11 or 12 digits pass through) to the
 * ten digits of UPC-A after the number system.  destination must hold at
 * least 11 bytes.  Returns 1 when it holds an expansion, else 0. */
TALV_API int32_t TALV_CALL TALV_Expand_UPC_E_to_UPC_A(const char *source, char *destination,
                                                      uint32_t *numberSystem);

#ifdef __cplusplus
}
#endif

#endif /* TALVBARCD_H */
