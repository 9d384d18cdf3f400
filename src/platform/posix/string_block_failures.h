// Lets a test make the string heap of the Linux build fail, as LocalAlloc
// does when memory runs out.
#pragma once

namespace qvmime::platform::posix {

// The next n string blocks are given, every one after that fails (null)
// until a negative n ends the failures.
void FailStringBlocksAfter(long n);

}  // namespace qvmime::platform::posix
