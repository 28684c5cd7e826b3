#pragma once

namespace brisko {

// Keeps the graphics library's and the toolkit's shader caches off the disk, for this program
// and the programs it starts (the browser engine's among them). A till does not need them, and
// the graphics library's cache, written through a memory map, crashes the program (SIGBUS) when
// the disk under it is full. Call before the application object is made.
void keep_shader_caches_off_disk();

}  // namespace brisko
