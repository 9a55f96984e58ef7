// fdc.h - the floppy disk controller over disk images.
//
// The VZ controller is a bit-level interface on ports 16-31 (offsets 0-15
// here): the disk operating system steps the head phase by phase, selects one
// of two drives through a control latch, reads the track one bit per port
// read and writes it two latch writes (two half-cells) per bit. The disk turns
// exactly as fast as the CPU asks for bits.
//
// An image is a headerless run of raw tracks of 2480 bytes, track t at file
// offset t x 2480; the head counts half-tracks (0-80) and reads the image at
// head position x 1240. The selected drive's track sits in a ring of 3172
// positions (vtech1_fdc_data); a write request's bytes go back to the image
// when the request ends, and the stream is flushed at once, so a finished
// write survives whatever way the program ends.
//
// Usage:
//   vtech1_floppy_init(0, "disk.dsk");   // drive 0, read-write if it can be
//   ... the CPU's port handlers call vtech1_fdc_r / vtech1_fdc_w ...
//   vtech1_floppy_close();                // at the end of the program
#pragma once

// Mounts path in drive id (0 or 1): read-write if possible, else read-only
// (write-protected), else a new empty image when no file of that name exists.
// 0 mounted, 1 no file. The head goes to position 0; the buffer is not reloaded.
int vtech1_floppy_init(int id, const char *path);
int vtech1_fdc_r(int offset);           // a read of port 16 + offset
void vtech1_fdc_w(int offset, int data);  // a write of port 16 + offset
void vtech1_get_track();  // the selected drive's track into the ring
void vtech1_put_track();  // the finished write request back into the image
// Flushes and closes the image of drive id (0 or 1), if any; the drive is
// left empty, its head where it was.
void vtech1_floppy_unmount(int id);
// Flushes and closes every mounted image and puts the controller back in its
// power-on state: no image, heads at 80, write-protected, no drive selected.
void vtech1_floppy_close();

