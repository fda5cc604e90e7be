/*
 * parameters: sets and reads talvbarcd's settings, by number and by
 * parameter string.  The README's second example is settings() below.
 * Exit status 0 when every setting reads back as it was set.
 */
#include <stdio.h>
#include <string.h>
#include "talvbarcd.h"

int settings(void) {
    /* Numeric parameters take the address of a 32-bit value. */
    int32_t dumps = 1;                     /* 398: 1 writes every image taken in to bctest.tif */
    TALV_SetParm(398, &dumps);
    int32_t now = -1;
    TALV_GetParm(398, &now);
    dumps = 0;                             /* and off again */
    TALV_SetParm(398, &dumps);

    /* A parameter string sets the request and the process-wide settings. */
    BarcodeRequest request;
    memset(&request, 0, sizeof request);
    TALVSetParmStr("-SearchBarcode=0x1800 -Orientation=horizontal -ColorOfBar=black", &request);
    char text[512];
    if (TALVGetParmStr(text, sizeof text, &request) != 0) return 1;
    printf("398 was %d; settings: %s\n", (int)now, text);
    return now == 1 && request.SymbologyMask == 0x1800 && request.Orientation == 2 && request.BarColour == 2 ? 0 : 1;
}

int main(void) {
    return settings();
}
