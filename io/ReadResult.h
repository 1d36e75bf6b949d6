#pragma once

// Result of the mesh readers and writers.
using ReadResult = int;

inline constexpr ReadResult kReadSuccess = 10;      // read to the end, mesh finalized
inline constexpr ReadResult kReadNonManifold = 11;  // a face fits in neither orientation
inline constexpr ReadResult kReadFailed = 12;       // cannot open, bad index, or no mesh
