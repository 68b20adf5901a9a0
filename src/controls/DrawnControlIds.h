// The identities of the drawn controls in the hover protocol: one generator
// for the whole process hands every drawn control a single-precision number
// in (0, 1) that no other control of the process holds. 0 stands for "no
// control" in the protocol, so it is never handed out.
#pragma once

namespace DrawnControlIds {
float NewRandID();
}  // namespace DrawnControlIds
