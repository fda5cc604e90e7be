/*
 * read_page: reads the barcodes of a raw PBM (P4) file with talvbarcd and
 * prints one line per code.  The README's first example is read_page()
 * below; this file adds the PBM reading around it.
 *
 *     read_page FILE.pbm [MASK]      (MASK: symbology bits, default EAN 13 | Code 128)
 *
 * Exit status: 0 when a code was found, 1 when none was, 2 on an error.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "talvbarcd.h"

int read_page(const unsigned char *pixels, int width, int height, int bytes_per_line, uint32_t mask) {
    static BarcodeResult results[16];
    BarcodeRequest request;
    memset(&request, 0, sizeof request);
    request.ImagePixels = pixels;          /* 1 bit per pixel, MSB first, set bit = white */
    request.ImageWidth = width;
    request.ImageHeight = height;
    request.ImageBytesPerLine = bytes_per_line;
    request.ImageBitsPerPixel = 1;
    request.SymbologyMask = mask;          /* e.g. 0x1000 | 0x800: EAN 13 and Code 128 */
    request.ResultCapacity = 16;
    *(int32_t *)results = 3;               /* 3 selects the full result layout */
    int32_t code = TALV_ProcessBarcode(&request, results);
    if (code != 0) return -code;
    for (int i = 0; i < request.ResultCount; i++)
        printf("%s: %s (check %s)\n", results[i].SymbologyName, results[i].Text,
               results[i].CheckOk ? "ok" : "not verified");
    return request.ResultCount;
}

/* Reads a header number of a PBM file, skipping white space and comments. */
static int pbm_number(FILE *file, int *value) {
    int c = fgetc(file);
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\r' || c == '\n') c = fgetc(file);
        if (c != '#') break;
        while (c != '\n' && c != EOF) c = fgetc(file);
    }
    if (c < '0' || c > '9') return 0;
    long v = 0;
    while (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        if (v > 65535) return 0;
        c = fgetc(file);
    }
    *value = (int)v;
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';  /* one white space ends the header */
}

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s FILE.pbm [MASK]\n", argv[0]);
        return 2;
    }
    uint32_t mask = argc == 3 ? (uint32_t)strtoul(argv[2], NULL, 0) : 0x1000 | 0x800;
    FILE *file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 2;
    }
    int width = 0, height = 0;
    if (fgetc(file) != 'P' || fgetc(file) != '4' || !pbm_number(file, &width) || !pbm_number(file, &height) ||
        width == 0 || height == 0) {
        fprintf(stderr, "%s: not a raw PBM file\n", argv[1]);
        fclose(file);
        return 2;
    }
    int bytes_per_line = (width + 7) / 8;
    size_t size = (size_t)bytes_per_line * (size_t)height;
    unsigned char *pixels = malloc(size);
    if (pixels == NULL || fread(pixels, 1, size, file) != size) {
        fprintf(stderr, "%s: truncated PBM file\n", argv[1]);
        free(pixels);
        fclose(file);
        return 2;
    }
    fclose(file);
    /* PBM marks black with a set bit; the library takes a set bit as white. */
    for (size_t i = 0; i < size; i++) pixels[i] = (unsigned char)~pixels[i];
    int found = read_page(pixels, width, height, bytes_per_line, mask);
    free(pixels);
    if (found < 0) {
        fprintf(stderr, "%s: result code %d\n", argv[1], -found);
        return 2;
    }
    return found > 0 ? 0 : 1;
}
