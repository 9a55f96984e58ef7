// fdc.h - the floppy disk controller over disk images.
#pragma once

int vtech1_floppy_init(int id, const char *path);  // 0 mounted, 1 no file
int vtech1_fdc_r(int offset);
void vtech1_fdc_w(int offset, int data);
void vtech1_get_track();
void vtech1_put_track();
void vtech1_floppy_close();      // flush and close every mounted image
