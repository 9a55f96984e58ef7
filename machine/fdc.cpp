// fdc.cpp - floppy disk controller. (placeholder)
#include "vz.h"

FILE *vtech1_fdc_file[2];
uint8_t vtech1_track_x2[2] = {80, 80};
uint8_t vtech1_fdc_wrprot[2] = {0x80, 0x80};
int vtech1_drive = -1;
uint8_t vtech1_fdc_data[VTECH1_RING_BYTES];
int vtech1_fdc_offs;
uint8_t vtech1_fdc_status;
int vtech1_data;
int vtech1_fdc_bits = 8;
int vtech1_fdc_edge;
int vtech1_fdc_start;
int vtech1_fdc_write;
int vtech1_fdc_latch;

int vtech1_floppy_init(int, const char *) { return 1; }
int vtech1_fdc_r(int) { return 0xFF; }
void vtech1_fdc_w(int, int) {}
void vtech1_get_track() {}
void vtech1_put_track() {}
void vtech1_floppy_close() {}
