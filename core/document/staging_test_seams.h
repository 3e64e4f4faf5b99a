#pragma once
// Test seam of the flush of a worker's staging buffer into the temporary line file.

namespace ov::staging {

/// While set, a failed flush finds no block of memory for any staged line (as when memory
/// ran out beside the file's failure).
void SetRescueFailsForTest(bool fails);

}  // namespace ov::staging
